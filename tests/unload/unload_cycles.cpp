// Loads and frees the module library many times in one process, as a host does that rescans its
// modules folder or opens and closes projects. Each load makes, uses and closes one instance of
// each kind, with a copy and a paste; afterwards nothing of the library may be left in the
// process: the free thread-local slots, the busy heap blocks and the open handles after the last
// cycle must be those after the first. (The first load may make the system itself allocate, so
// the first cycle is the baseline.)
//
// With --any the library may hold any module at index 0 (a new module project's, say): each load
// opens, runs and closes its audio side and tells its user interface of a new value on every pin,
// with no copy or paste expected.
//
//   unload_cycles [--any] LIBRARY [CYCLES]     exit status 0: nothing grew; 1: a check failed; 2: usage
#include "process_census.h"
#include "se_protocol.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kDefaultCycles = 1200;
constexpr int32_t kMaxPins = 8;
constexpr std::size_t kTextRoom = 64;

// The values the host holds for the instance's pins. Fixed buffers: answering the library's calls
// allocates nothing in this process, so every block the census sees grow is the library's.
struct PinStore {
    char text[kMaxPins][kTextRoom];
    float value[kMaxPins];
    bool changed[kMaxPins]; // set by the library, not yet told back to it
    bool text_too_long;     // the library set a text that did not fit
};
PinStore g_pins;

// The pins as the audio side describes them, found by name on every load.
struct PinMap {
    int32_t count = 0;
    int32_t io_text = -1, copy = -1, paste = -1, buffer = -1;
};

struct AudioCalls {
    int32_t pin_count = 0; // answer to AM_PIN_COUNT
    int idle_calls = 0;    // host call 10, which the module's process function makes
};
AudioCalls g_audio;
bool g_any_module = false; // --any

bool failed(int cycle, const char *what) {
    std::printf("cycle %d: %s\n", cycle, what);
    return false;
}

bool validPin(int32_t index) { return index >= 0 && index < kMaxPins; }

intptr_t SE_CALL audioHost(void *, int32_t opcode, int32_t, int32_t, void *, float) noexcept {
    switch (opcode) {
    case AM_PIN_COUNT: return g_audio.pin_count;
    case 10: ++g_audio.idle_calls; return 0;
    default: return 0;
    }
}

intptr_t SE_CALL guiHost(void *, int32_t opcode, int32_t index, int32_t, void *pointer, float) noexcept {
    switch (opcode) {
    case GAM_GET_PIN_VALUE:
        if (validPin(index) && pointer != nullptr) {
            std::memcpy(pointer, &g_pins.value[index], sizeof(float));
        }
        return 0;
    case GAM_GET_PIN_TEXT: return validPin(index) ? reinterpret_cast<intptr_t>(g_pins.text[index]) : 0;
    case GAM_SET_PIN_TEXT: {
        if (!validPin(index) || pointer == nullptr) {
            return 0;
        }
        const char *text = static_cast<const char *>(pointer);
        const std::size_t length = std::strlen(text);
        if (length >= kTextRoom) {
            g_pins.text_too_long = true;
            return 0;
        }
        std::memcpy(g_pins.text[index], text, length + 1);
        g_pins.changed[index] = true;
        return 0;
    }
    default: return 0;
    }
}

template <class F> F function(FARPROC p) { return reinterpret_cast<F>(reinterpret_cast<void *>(p)); }

// Tells the instance that `pin` now holds a new value, then, as the host application does, of each
// pin the instance changed during that call, after the call has returned.
void pinChanged(SEGuiRecord *gui, int32_t pin) {
    gui->dispatcher(gui, GDM_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f);
    for (bool any = true; any;) {
        any = false;
        for (int32_t p = 0; p < kMaxPins; ++p) {
            if (g_pins.changed[p]) {
                g_pins.changed[p] = false;
                any = true;
                gui->dispatcher(gui, GDM_PIN_VALUE_CHANGED, p, 0, nullptr, 0.0f);
            }
        }
    }
}

// A trigger's fall, as a host shows it: 1, then 0.
void pulse(SEGuiRecord *gui, int32_t pin) {
    g_pins.value[pin] = 1.0f;
    pinChanged(gui, pin);
    g_pins.value[pin] = 0.0f;
    pinChanged(gui, pin);
}

// The audio side: learn the pins, open, run one block, close.
bool driveAudio(SEMakeModuleFunction makeModule, PinMap &pins, int cycle) {
    auto *audio = static_cast<SEModuleRecord *>(makeModule(0, SE_KIND_AUDIO, &audioHost, 1));
    if (audio == nullptr || audio->magic != SE_MODULE_RECORD_MAGIC) {
        return failed(cycle, "makeModule(0, 1) gave no audio-side record");
    }
    for (int32_t i = 0; i < kMaxPins; ++i) {
        SEPinProperties properties{};
        if (audio->dispatcher(audio, DM_GET_PIN_PROPERTIES, i, 0, &properties, 0.0f) == 0) {
            break;
        }
        pins.count = i + 1;
        const char *name = properties.name != nullptr ? properties.name : "";
        int32_t *slot = std::strcmp(name, "IO_TEXT") == 0  ? &pins.io_text
                        : std::strcmp(name, "COPY") == 0   ? &pins.copy
                        : std::strcmp(name, "PASTE") == 0  ? &pins.paste
                        : std::strcmp(name, "BUFFER") == 0 ? &pins.buffer
                                                           : nullptr;
        if (slot != nullptr) {
            *slot = i;
        }
    }
    if (!g_any_module && (pins.io_text < 0 || pins.copy < 0 || pins.paste < 0 || pins.buffer < 0)) {
        audio->dispatcher(audio, DM_CLOSE, 0, 0, nullptr, 0.0f);
        return failed(cycle, "the audio side does not describe IO_TEXT, COPY, PASTE and BUFFER");
    }

    g_audio = AudioCalls{};
    g_audio.pin_count = pins.count;
    audio->dispatcher(audio, DM_SET_SAMPLE_RATE, 0, 0, nullptr, 44100.0f);
    audio->dispatcher(audio, DM_SET_BLOCK_SIZE, 0, 64, nullptr, 0.0f);
    audio->dispatcher(audio, DM_OPEN, 0, 0, nullptr, 0.0f);
    // The process entry is read after DM_OPEN: Open installs the module's own.
    SEProcessFunction process = audio->process_function;
    if (process != nullptr) {
        process(audio->instance, 0, 64);
    }
    const bool processed = g_any_module || g_audio.idle_calls == 1;
    if (audio->dispatcher(audio, DM_CLOSE, 0, 0, nullptr, 0.0f) != 1) {
        return failed(cycle, "DM_CLOSE did not answer 1");
    }
    return processed || failed(cycle, "the audio side's process function did not make its one host call");
}

// The user-interface side: start, copy IO_TEXT into BUFFER, paste it back over a new IO_TEXT, close.
bool driveGui(SEMakeModuleFunction makeModule, const PinMap &pins, int cycle) {
    g_pins = PinStore{};
    auto *gui = static_cast<SEGuiRecord *>(makeModule(0, SE_KIND_GUI, &guiHost, 2));
    if (gui == nullptr || gui->magic != SE_GUI_RECORD_MAGIC) {
        return failed(cycle, "makeModule(0, 2) gave no user-interface record");
    }
    gui->dispatcher(gui, GDM_START, 1, 0, nullptr, 0.0f);

    if (g_any_module) {
        for (int32_t p = 0; p < pins.count && p < kMaxPins; ++p) {
            std::snprintf(g_pins.text[p], kTextRoom, "load %d", cycle);
            g_pins.value[p] = 0.5f;
            pinChanged(gui, p);
        }
        return gui->dispatcher(gui, GDM_CLOSE, 0, 0, nullptr, 0.0f) == 1 || failed(cycle, "GDM_CLOSE did not answer 1");
    }
    // A text of this cycle's own, so that a BUFFER left from an earlier load cannot pass.
    char stashed[kTextRoom];
    std::snprintf(stashed, sizeof stashed, "stashed on load %d", cycle);
    std::strcpy(g_pins.text[pins.io_text], stashed);
    pinChanged(gui, pins.io_text);
    pulse(gui, pins.copy);
    const bool copied = std::strcmp(g_pins.text[pins.buffer], stashed) == 0;

    std::strcpy(g_pins.text[pins.io_text], "typed over");
    pinChanged(gui, pins.io_text);
    pulse(gui, pins.paste);
    const bool pasted = std::strcmp(g_pins.text[pins.io_text], stashed) == 0;

    const intptr_t closed = gui->dispatcher(gui, GDM_CLOSE, 0, 0, nullptr, 0.0f);
    if (!copied) {
        return failed(cycle, "COPY did not put IO_TEXT's text into BUFFER");
    }
    if (!pasted) {
        return failed(cycle, "PASTE did not put BUFFER's text back into IO_TEXT");
    }
    if (g_pins.text_too_long) {
        return failed(cycle, "the library set a text longer than any it was given");
    }
    return closed == 1 || failed(cycle, "GDM_CLOSE did not answer 1");
}

const char *baseName(const char *path) {
    const char *name = path;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

// One load: ask for the module, make and use one instance of each kind, free the library, and see
// that it is really gone (a library that stays loaded would hide everything it keeps).
bool runCycle(const char *path, int cycle) {
    HMODULE library = LoadLibraryA(path);
    if (library == nullptr) {
        std::printf("cycle %d: LoadLibrary failed, error %lu\n", cycle, GetLastError());
        return false;
    }
    auto getModuleProperties =
        function<SEGetModulePropertiesFunction>(GetProcAddress(library, SE_EXPORT_GET_MODULE_PROPERTIES));
    auto makeModule = function<SEMakeModuleFunction>(GetProcAddress(library, SE_EXPORT_MAKE_MODULE));
    bool ok = getModuleProperties != nullptr && makeModule != nullptr;
    if (!ok) {
        failed(cycle, "the library lacks getModuleProperties or makeModule");
    }
    if (ok) {
        SEModuleProperties properties{};
        ok = getModuleProperties(0, &properties) != 0 && properties.name != nullptr &&
             (g_any_module || std::strcmp(properties.name, "zr_TextStash") == 0) &&
             getModuleProperties(1, &properties) == 0;
        if (!ok) {
            failed(cycle, "getModuleProperties does not name one module zr_TextStash");
        }
    }
    PinMap pins;
    ok = ok && driveAudio(makeModule, pins, cycle) && driveGui(makeModule, pins, cycle);

    if (!FreeLibrary(library)) {
        std::printf("cycle %d: FreeLibrary failed, error %lu\n", cycle, GetLastError());
        return false;
    }
    if (GetModuleHandleA(baseName(path)) != nullptr) {
        return failed(cycle, "the library is still loaded after FreeLibrary");
    }
    return ok;
}

void printCensus(const char *when, const unload::Census &c) {
    std::printf("%-18s free TLS slots %4u, heaps %u, busy heap blocks %u (%llu bytes), handles %u (counted %u)\n", when,
                c.free_tls_slots, c.heaps, c.busy_blocks, static_cast<unsigned long long>(c.busy_bytes), c.open_handles,
                c.handles);
}

// Prints both censuses and what grew; answers whether nothing did.
bool compare(const unload::Census &first, const unload::Census &last, int cycles) {
    char when[32];
    std::snprintf(when, sizeof when, "after cycle %d:", cycles);
    printCensus("after cycle 1:", first);
    printCensus(when, last);
    const int runs = cycles - 1 > 0 ? cycles - 1 : 1;
    bool ok = true;
    if (last.free_tls_slots != first.free_tls_slots) {
        std::printf("FAIL: %ld thread-local slots lost in %d loads\n",
                    static_cast<long>(first.free_tls_slots) - static_cast<long>(last.free_tls_slots), runs);
        ok = false;
    }
    if (last.heaps != first.heaps) {
        std::printf("FAIL: %ld heaps more than after the first load\n",
                    static_cast<long>(last.heaps) - static_cast<long>(first.heaps));
        ok = false;
    }
    if (last.busy_blocks != first.busy_blocks || last.busy_bytes != first.busy_bytes) {
        const long long bytes = static_cast<long long>(last.busy_bytes) - static_cast<long long>(first.busy_bytes);
        std::printf("FAIL: %ld busy heap blocks and %lld bytes more than after the first load (%.1f bytes a load)\n",
                    static_cast<long>(last.busy_blocks) - static_cast<long>(first.busy_blocks), bytes,
                    static_cast<double>(bytes) / runs);
        ok = false;
    }
    if (last.open_handles != first.open_handles || last.handles != first.handles) {
        std::printf("FAIL: %ld open handles more than after the first load (the system counts %ld more)\n",
                    static_cast<long>(last.open_handles) - static_cast<long>(first.open_handles),
                    static_cast<long>(last.handles) - static_cast<long>(first.handles));
        ok = false;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--any") == 0) {
        g_any_module = true;
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3 || (argc == 3 && std::atoi(argv[2]) < 2)) {
        std::printf("usage: unload_cycles [--any] LIBRARY [CYCLES >= 2, default %d]\n", kDefaultCycles);
        return 2;
    }
    const char *path = argv[1];
    const int cycles = argc == 3 ? std::atoi(argv[2]) : kDefaultCycles;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    std::printf("loading and freeing %s %d times\n", path, cycles);

    if (const char *blind = unload::censusBlindSpot()) {
        std::printf("FAIL: the census cannot see leaks: %s\n", blind);
        return 1;
    }
    if (GetModuleHandleA(baseName(path)) != nullptr) {
        std::printf("FAIL: %s is loaded before the first cycle\n", baseName(path));
        return 1;
    }

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!runCycle(path, 1)) {
        return 1;
    }
    const unload::Census first = unload::takeCensus();
    int done = 1;
    while (done < cycles) {
        // Every load of a library that keeps a slot takes one more; the load that finds none ends
        // the process with no word, so the test stops before it.
        if (!unload::tlsSlotFree()) {
            const unload::Census now = unload::takeCensus();
            std::printf("FAIL: no thread-local slot left before load %d\n", done + 1);
            compare(first, now, done);
            return 1;
        }
        if (!runCycle(path, done + 1)) {
            return 1;
        }
        ++done;
    }
    QueryPerformanceCounter(&end);
    // Counted before anything is printed: formatting a number may allocate in this process.
    const unload::Census last = unload::takeCensus();
    const double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    std::printf("%d cycles in %.0f ms (%.2f ms each)\n", cycles, ms, ms / cycles);

    if (!compare(first, last, cycles)) {
        return 1;
    }
    std::printf("OK: nothing of the library outlived FreeLibrary\n");
    return 0;
}
