/*
 * Turns a path into a loaded module library and sends calls to its two exports through the trace.
 * The headers are checked first, then the platform's loader runs, then both exports are looked up,
 * and the object is built only after all of that succeeds, so its two function pointers are never
 * null. load, symbol and unload exist in a Windows and a dlfcn form with one contract: null on
 * failure, with the reason in `error`. The object owns the handle and unloads it when destroyed,
 * after which pointers into the library are dead. The trace is held by reference and must outlive
 * it.
 */
#include "library/ModuleLibrary.h"
#include "platform/Paths.h"

#include "library/LibraryImage.h"
#include "platform/WindowsErrorText.h"
#include "probes/AllocationCounter.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace modhost {

namespace {

#if defined(_WIN32)
std::string lastError() { return windowsErrorText(GetLastError()); }

void *load(const std::string &path, std::string &error) {
    // No error dialogs from the loader: a bad file is reported, not shown in a window.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The flag starts the search for the DLLs this library depends on in the library's own folder
    // instead of the host program's.
    HMODULE h = LoadLibraryExW(widePath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (h == nullptr) {
        // Read before SetErrorMode below, since a further system call may overwrite the thread's
        // last error.
        error = lastError();
        // Some system texts hold a placeholder for the file: "%1 is not a valid Win32 application"
        // becomes "'m.dll' is not a valid Win32 application".
        const std::size_t insert = error.find("%1");
        if (insert != std::string::npos) {
            error.replace(insert, 2, "'" + path + "'");
        }
    }
    // The error mode belongs to the whole process, so it is put back on success and failure alike.
    SetErrorMode(old_mode);
    if (h != nullptr) {
        // Before any call into it: from here on what the module allocates is counted, and can be
        // made to fail.
        countModuleAllocations(reinterpret_cast<void *>(h));
    }
    return reinterpret_cast<void *>(h);
}

void *symbol(void *handle, const char *name, std::string &error) {
    FARPROC p = GetProcAddress(static_cast<HMODULE>(handle), name);
    if (p == nullptr) {
        error = lastError();
    }
    return reinterpret_cast<void *>(p);
}

void unload(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void *load(const std::string &path, std::string &error) {
    // A bare file name would make dlopen search the system's folders; a module is a file here.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here with a message, not at its first call;
    // RTLD_LOCAL keeps one module's symbols from resolving those of libraries loaded later.
    void *h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char *e = dlerror();
        error = e != nullptr ? e : "unknown error";
    }
    return h;
}

void *symbol(void *handle, const char *name, std::string &error) {
    // Clears any older error, so that the text read after dlsym belongs to this lookup. A symbol
    // may exist with a null address, in which case dlerror has nothing to say.
    dlerror();
    void *p = dlsym(handle, name);
    if (p == nullptr) {
        const char *e = dlerror();
        error = e != nullptr ? e : "symbol is null";
    }
    return p;
}

void unload(void *handle) { dlclose(handle); }
#endif

// Copies the address bytes because C++ does not guarantee a cast from an object pointer to a
// function pointer. F cannot be deduced, so the caller names it.
template <class F> F function(void *p) {
    F f;
    static_assert(sizeof f == sizeof p, "function and object addresses have one size");
    std::memcpy(&f, &p, sizeof f);
    return f;
}

} // namespace

// Only LoadError becomes a null answer; other exceptions, such as std::bad_alloc, still reach the
// caller. `problem` is left untouched on success.
std::unique_ptr<ModuleLibrary> ModuleLibrary::tryOpen(const std::string &path, CallTrace &trace, std::string &problem) {
    try {
        return open(path, trace);
    } catch (const LoadError &e) {
        problem = e.what();
        return nullptr;
    }
}

std::unique_ptr<ModuleLibrary> ModuleLibrary::open(const std::string &path, CallTrace &trace) {
    // The loaders map what the headers name without comparing it with the file's size: a library
    // cut short would end this process inside the loader instead of being refused.
    const LibraryImage image = LibraryImage::examine(path);
    if (!image.whole()) {
        throw LoadError("cannot load library '" + path + "': " + image.problem());
    }
    std::string error;
    void *handle = load(path, error);
    if (handle == nullptr) {
        throw LoadError("cannot load library '" + path + "': " + error);
    }
    void *get = symbol(handle, SE_EXPORT_GET_MODULE_PROPERTIES, error);
    // Skipped when the first lookup failed, so `error` still holds the reason for the export that
    // the message names.
    void *make = get != nullptr ? symbol(handle, SE_EXPORT_MAKE_MODULE, error) : nullptr;
    if (get == nullptr || make == nullptr) {
        // No object owns the handle yet, so it has to be released here before the throw.
        unload(handle);
        throw LoadError("'" + path + "' is not a module library: it does not export " +
                        (get == nullptr ? SE_EXPORT_GET_MODULE_PROPERTIES : SE_EXPORT_MAKE_MODULE) + " (" + error +
                        ")");
    }
    // Plain new, because std::make_unique cannot reach the private constructor.
    return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(path, handle, function<SEGetModulePropertiesFunction>(get),
                                                            function<SEMakeModuleFunction>(make), trace));
}

ModuleLibrary::ModuleLibrary(std::string path, void *handle, SEGetModulePropertiesFunction get,
                             SEMakeModuleFunction make, CallTrace &trace)
    : m_path(std::move(path)), m_handle(handle), m_get(get), m_make(make), m_trace(trace) {}

ModuleLibrary::~ModuleLibrary() { unload(m_handle); }

int32_t ModuleLibrary::getModuleProperties(int32_t index, SEModuleProperties *properties) {
    CallRecord r;
    r.kind = CallKind::Export;
    r.instance = "library";
    r.function = SE_EXPORT_GET_MODULE_PROPERTIES;
    r.index = index;
    r.pointer = reinterpret_cast<uintptr_t>(properties);
    return static_cast<int32_t>(traced(m_trace, std::move(r), [&] { return intptr_t{m_get(index, properties)}; }));
}

// The record carries `kind` in its value field and `host_handle` in its opcode field; the callback
// is not recorded. The module's pointer passes through the trace as an integer and is returned as
// it came, null included.
void *ModuleLibrary::makeModule(int32_t index, int32_t kind, SEHostCallback callback, int32_t host_handle) {
    CallRecord r;
    r.kind = CallKind::Export;
    r.instance = "library";
    r.function = SE_EXPORT_MAKE_MODULE;
    r.index = index;
    r.value = kind;
    r.opcode = host_handle;
    return reinterpret_cast<void *>(traced(
        m_trace, std::move(r), [&] { return reinterpret_cast<intptr_t>(m_make(index, kind, callback, host_handle)); }));
}

std::vector<ModuleInfo> ModuleLibrary::modules(int32_t limit) {
    std::vector<ModuleInfo> out;
    for (int32_t i = 0; i < limit; ++i) {
        // Zeroed afresh for each index, so a field the module leaves unset reads as null or 0, not
        // as the previous module's. A library with three modules is asked four times, the answer 0
        // at index 3 ending the loop.
        SEModuleProperties p{};
        if (getModuleProperties(i, &p) == 0) {
            break;
        }
        ModuleInfo info;
        info.index = i;
        // A std::string must not be built from a null pointer. The text is copied, so the list
        // stays valid after the library is unloaded.
        info.name = p.name != nullptr ? p.name : "";
        info.id = p.id != nullptr ? p.id : "";
        info.about = p.about != nullptr ? p.about : "";
        info.word_a = p.word_a;
        info.word_b = p.word_b;
        info.common_word = p.common_word;
        out.push_back(std::move(info));
    }
    return out;
}

} // namespace modhost
