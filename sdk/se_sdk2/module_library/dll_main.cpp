// The Windows load-time entry of every module library built with se_sdk2_add_module: answers
// success to every notification and does no work of the module's own. When the library is freed,
// it gives back what the C++ runtime linked into it took when it was loaded and would otherwise
// keep for the life of the process; a host that loads and frees the library as it rescans its
// modules would lose that on every load.
//
// Still kept after a load in which an exception was thrown: libgcc's emulated thread-local
// storage, one thread-local slot and one semaphore.
#include <windows.h>

// libstdc++'s reserve for exception objects, allocated when the library loads (about 19 KB);
// this releases it. libstdc++ declares it in no header.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

using CreateSemaphoreWFunction = HANDLE(WINAPI *)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);

HANDLE g_frame_registry_semaphore = nullptr;

// libgcc's frame registry makes its lock's semaphore through this, once per load, while the C
// runtime starts the library.
HANDLE WINAPI createFrameRegistrySemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum, LPCWSTR name) {
    g_frame_registry_semaphore = CreateSemaphoreW(attributes, initial, maximum, name);
    return g_frame_registry_semaphore;
}

} // namespace

extern "C" {
// What the registry's copy calls instead of CreateSemaphoreW (FrameRegistryLock.cmake, which checks that the
// redirect took).
// Constant-initialized: it is in place before the C runtime starts the library.
CreateSemaphoreWFunction se_sdk2_unwinder_CreateSemaphoreW = &createFrameRegistrySemaphore;

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // Only when the library is freed (reserved is null): at process exit the process takes it all.
    // The C runtime calls DllMain before the library's static destructors and before the registry
    // forgets the library's frames. That takes the lock once more, uncontended (nothing else runs
    // in a library being freed), and an uncontended lock never touches its semaphore.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        __gnu_cxx::__freeres();
        if (g_frame_registry_semaphore != nullptr) {
            CloseHandle(g_frame_registry_semaphore);
            g_frame_registry_semaphore = nullptr;
        }
    }
    return TRUE;
}
}
