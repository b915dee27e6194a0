// Drives a module library through a fixed set of host calls and prints what it saw, one fact a
// line ("name: value"), for the tests that make sure each broken module library is broken in the
// one way it should be. The host side here is a plain callback that answers from constants and
// allocates nothing, so that every heap block counted is the library's.
//
//   fixture_probe LIBRARY facts          the facts that are safe to gather in one process
//   fixture_probe LIBRARY audio-unknown  audio dispatcher opcodes 14, 42, 200 and -1
//   fixture_probe LIBRARY gui-unknown    user-interface dispatcher opcodes 13, 42, 100 and -1
//
// Exit status 0 when it ran to the end, 2 on a usage error, 3 when the library does not load.
#include "heap_counter.h"
#include "library/ModuleLibrary.h"

#if defined(_WIN32)
#include "process_census.h"
#endif

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// A library that leaks is what some of the facts measure; the sanitizer's own report at exit
// would only end the probe with another status.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

// ---- the host side ----------------------------------------------------------------------------

struct Seen {
    const void *record;
    int32_t opcode;
    int32_t index;
};

struct HostLog {
    static constexpr int kRoom = 256;
    Seen calls[kRoom];
    int count = 0;
    const void *expected = nullptr; // the record of the instance the host is calling, if any
    int foreign = 0;                // calls that came with another record than `expected`
};
HostLog g_log;

const char kLabelText[] = "a label";

void note(void *record, int32_t opcode, int32_t index) {
    if (g_log.count < HostLog::kRoom) {
        g_log.calls[g_log.count] = Seen{record, opcode, index};
    }
    ++g_log.count;
    if (g_log.expected != nullptr && record != g_log.expected) {
        ++g_log.foreign;
    }
}

intptr_t SE_CALL audioHost(void *record, int32_t opcode, int32_t index, int32_t, void *, float) noexcept {
    note(record, opcode, index);
    return opcode == AM_PIN_COUNT ? 2 : 0;
}

intptr_t SE_CALL guiHost(void *record, int32_t opcode, int32_t index, int32_t, void *pointer, float) noexcept {
    note(record, opcode, index);
    switch (opcode) {
    case GAM_GET_PIN_VALUE:
        if (pointer != nullptr) {
            const float value = 0.5f;
            std::memcpy(pointer, &value, sizeof value);
        }
        return 0;
    case GAM_GET_PIN_TEXT: return reinterpret_cast<intptr_t>(kLabelText);
    default: return 0;
    }
}

void clearLog() { g_log.count = 0; }

// The calls seen since the log was cleared, as "opcode@pin" (or the opcode alone).
std::string seenCalls(bool with_pins) {
    std::string out;
    for (int i = 0; i < g_log.count && i < HostLog::kRoom; ++i) {
        out += (out.empty() ? "" : " ") + std::to_string(g_log.calls[i].opcode);
        if (with_pins) {
            out += "@" + std::to_string(g_log.calls[i].index);
        }
    }
    return out.empty() ? "none" : out;
}

// ---- instances --------------------------------------------------------------------------------

SEModuleRecord *makeAudio(modhost::ModuleLibrary &library, int32_t handle) {
    return static_cast<SEModuleRecord *>(library.makeModule(0, SE_KIND_AUDIO, &audioHost, handle));
}

SEGuiRecord *makeGui(modhost::ModuleLibrary &library, int32_t handle) {
    return static_cast<SEGuiRecord *>(library.makeModule(0, SE_KIND_GUI, &guiHost, handle));
}

intptr_t call(SEModuleRecord *audio, int32_t opcode, int32_t index = 0, int32_t value = 0, void *pointer = nullptr,
              float option = 0.0f) {
    g_log.expected = audio;
    const intptr_t answer = audio->dispatcher(audio, opcode, index, value, pointer, option);
    g_log.expected = nullptr;
    return answer;
}

intptr_t call(SEGuiRecord *gui, int32_t opcode, int32_t index = 0, int32_t value = 0, void *pointer = nullptr,
              float option = 0.0f) {
    g_log.expected = gui;
    const intptr_t answer = gui->dispatcher(gui, opcode, index, value, pointer, option);
    g_log.expected = nullptr;
    return answer;
}

void process(SEModuleRecord *audio, int32_t frames) {
    g_log.expected = audio;
    audio->process_function(audio->instance, 0, frames);
    g_log.expected = nullptr;
}

void deliver(SEModuleRecord *audio, uint32_t clock) {
    SEEvent event{};
    event.time_stamp = clock;
    event.event_type = EVT_PIN_STATUS;
    event.ptr_value = 0;
    g_log.expected = audio;
    audio->event_function(audio->instance, &event);
    g_log.expected = nullptr;
}

void fact(const char *name, const std::string &value) { std::printf("%s: %s\n", name, value.c_str()); }

std::string hex(uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", word);
    return text;
}

bool allZero(const int32_t *words, int count) {
    for (int i = 0; i < count; ++i) {
        if (words[i] != 0) {
            return false;
        }
    }
    return true;
}

// ---- facts ------------------------------------------------------------------------------------

// Which indices name a module, among the ordinary, the far and the negative ones; and module 0.
void scanFacts(modhost::ModuleLibrary &library) {
    const int32_t indices[] = {INT32_MIN, -1, 0, 1, 2, 999, 5000, INT32_MAX};
    std::string answering;
    for (int32_t index : indices) {
        SEModuleProperties properties{};
        if (library.getModuleProperties(index, &properties) != 0) {
            answering += (answering.empty() ? "" : " ") + std::to_string(index);
        }
    }
    fact("scan", answering.empty() ? "none" : answering);

    SEModuleProperties p{};
    if (library.getModuleProperties(0, &p) == 0 || p.name == nullptr || p.id == nullptr || p.about == nullptr) {
        fact("module", "none");
        return;
    }
    char words[64];
    std::snprintf(words, sizeof words, " words=0x%x,0x%x,0x%x", static_cast<unsigned>(p.word_a),
                  static_cast<unsigned>(p.word_b), static_cast<unsigned>(p.common_word));
    fact("module", std::string("name=") + p.name + " id=" + p.id + " about=" + p.about + words);
}

// Which (index, kind) pairs make an instance. What is made is closed as the kind says: kind 2 as
// a user-interface instance, any other as an audio-side one.
void kindFacts(modhost::ModuleLibrary &library) {
    const int32_t pairs[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, -1}, {1, 1}, {1, 2}, {-1, 1}};
    std::string made;
    for (const auto &pair : pairs) {
        SEHostCallback host = pair[1] == SE_KIND_GUI ? &guiHost : &audioHost;
        void *record = library.makeModule(pair[0], pair[1], host, 0x2001);
        if (record == nullptr) {
            continue;
        }
        made += (made.empty() ? "" : " ") + std::to_string(pair[0]) + "/" + std::to_string(pair[1]);
        if (pair[1] == SE_KIND_GUI) {
            call(static_cast<SEGuiRecord *>(record), GDM_CLOSE);
        } else {
            call(static_cast<SEModuleRecord *>(record), DM_CLOSE);
        }
    }
    fact("kinds", made.empty() ? "none" : made);
}

// The records as makeModule hands them over, and the host calls made while it ran.
void recordFacts(modhost::ModuleLibrary &library) {
    const int32_t handle = 0x3001;
    clearLog();
    SEModuleRecord *audio = makeAudio(library, handle);
    const int audio_calls = g_log.count;
    if (audio == nullptr) {
        fact("audio.record", "none");
    } else {
        fact("audio.record",
             "magic=" + hex(audio->magic) + " version=" + std::to_string(audio->version) +
                 " host_handle=" + (audio->host_handle == handle ? "ok" : hex(audio->host_handle)) +
                 " instance=" + (audio->instance != nullptr ? "set" : "null") +
                 " reserved=" + (audio->reserved1 == 0 && allZero(audio->reserved2, 4) ? "0" : "set") + " entries=" +
                 (audio->dispatcher != nullptr && audio->process_function != nullptr && audio->event_function != nullptr
                      ? "set"
                      : "missing"));
        call(audio, DM_CLOSE);
    }
    clearLog();
    SEGuiRecord *gui = makeGui(library, handle + 1);
    const int gui_calls = g_log.count;
    if (gui == nullptr) {
        fact("gui.record", "none");
    } else {
        fact("gui.record", "magic=" + hex(gui->magic) + " version=" + std::to_string(gui->version) +
                               " host_handle=" + (gui->host_handle == handle + 1 ? "ok" : hex(gui->host_handle)) +
                               " instance=" + (gui->instance != nullptr ? "set" : "null") +
                               " reserved=" + (allZero(gui->reserved, 5) ? "0" : "set") +
                               " dispatcher=" + (gui->dispatcher != nullptr ? "set" : "missing"));
        call(gui, GDM_CLOSE);
    }
    fact("construction.calls", "audio=" + std::to_string(audio_calls) + " gui=" + std::to_string(gui_calls));
}

// Which indices in -2..1099 describe a pin; whether an index that answers false left the host's
// record as it was; and the first two descriptions.
void pinFacts(modhost::ModuleLibrary &library) {
    SEModuleRecord *audio = makeAudio(library, 0x4001);
    if (audio == nullptr) {
        fact("pins", "no audio side");
        return;
    }
    std::string ranges, own;
    bool untouched = true;
    int32_t run_start = 0;
    bool in_run = false;
    const auto close_run = [&](int32_t last) {
        ranges += (ranges.empty() ? "" : " ") + std::to_string(run_start);
        if (last != run_start) {
            ranges += ".." + std::to_string(last);
        }
        in_run = false;
    };
    for (int32_t index = -2; index < 1100; ++index) {
        SEPinProperties properties;
        std::memset(&properties, 0x5A, sizeof properties);
        SEPinProperties before = properties;
        const bool described = call(audio, DM_GET_PIN_PROPERTIES, index, 0, &properties) != 0;
        if (!described) {
            untouched = untouched && std::memcmp(&before, &properties, sizeof properties) == 0;
            if (in_run) {
                close_run(index - 1);
            }
            continue;
        }
        if (!in_run) {
            run_start = index;
            in_run = true;
        }
        if (index == 0 || index == 1) {
            char flags[16];
            std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(properties.flags));
            own += (own.empty() ? "" : "; ") + std::to_string(index) + " " +
                   (properties.name != nullptr ? properties.name : "(null)") +
                   (properties.direction == DR_OUT ? " out " : " in ") + "type=" + std::to_string(properties.datatype) +
                   " flags=" + flags + (properties.value_address == nullptr ? "" : " value_address");
        }
    }
    if (in_run) {
        close_run(1099);
    }
    call(audio, DM_CLOSE);
    fact("pins", ranges.empty() ? "none" : ranges);
    fact("pins.own", own.empty() ? "none" : own);
    fact("pins.untouched-on-false", untouched ? "yes" : "no");
}

// The audio side through its life: settings, open, the opcodes that do nothing, opcode 13,
// blocks and an event, close.
void audioFacts(modhost::ModuleLibrary &library) {
    SEModuleRecord *audio = makeAudio(library, 0x5001);
    if (audio == nullptr) {
        fact("audio.dispatch", "no audio side");
        return;
    }
    clearLog();
    std::string answers;
    const auto ask = [&](int32_t opcode, int32_t index, int32_t value, float option) {
        const intptr_t answer = call(audio, opcode, index, value, nullptr, option);
        answers += (answers.empty() ? "" : " ") + std::to_string(opcode) + ":" + std::to_string(answer);
    };
    ask(DM_SET_SAMPLE_RATE, 0, 0, 48000.0f);
    ask(DM_SET_BLOCK_SIZE, 0, 256, 0.0f);
    ask(DM_OPEN, 0, 0, 0.0f);
    for (int32_t opcode : {4, 5, 8, 9, 11, 12}) {
        ask(opcode, 3, 7, 0.0f);
    }
    fact("audio.dispatch", answers);

    const auto *info = reinterpret_cast<const SEProcessMemberInfo *>(call(audio, 13));
    if (info == nullptr) {
        fact("audio.opcode13", "null");
    } else {
        const bool member_ok = info->member != nullptr && info->member->function == audio->process_function;
        fact("audio.opcode13", std::to_string(info->word0) + " " + std::to_string(info->word1) +
                                   (member_ok ? " member=process" : " member=wrong") + " adjustment=" +
                                   (info->member != nullptr ? std::to_string(info->member->adjustment) : "?") + " " +
                                   std::to_string(info->word3));
    }
    for (uint32_t block = 0; block < 3; ++block) {
        process(audio, 256);
        deliver(audio, block * 256);
    }
    fact("audio.close", std::to_string(call(audio, DM_CLOSE)));
    fact("audio.calls", seenCalls(false));
}

// The user-interface side: start, the opcodes that do nothing, notices of its two pins and of a
// pin it does not have, close.
void guiFacts(modhost::ModuleLibrary &library) {
    SEGuiRecord *gui = makeGui(library, 0x6001);
    if (gui == nullptr) {
        fact("gui.dispatch", "no user-interface side");
        return;
    }
    std::string answers;
    for (int32_t opcode : {0, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12}) {
        answers +=
            (answers.empty() ? "" : " ") + std::to_string(opcode) + ":" + std::to_string(call(gui, opcode, 1, 2));
    }
    fact("gui.dispatch", answers);
    clearLog();
    for (int32_t pin : {0, 1, 5}) {
        call(gui, GDM_PIN_VALUE_CHANGED, pin);
    }
    fact("gui.notices", seenCalls(true));
    fact("gui.close", std::to_string(call(gui, GDM_CLOSE)));
}

// Two instances of each side alive at once, each called in turn: the calls each makes must carry
// its own record.
void foreignRecordFacts(modhost::ModuleLibrary &library) {
    SEModuleRecord *first = makeAudio(library, 0x7001);
    SEModuleRecord *second = makeAudio(library, 0x7002);
    SEGuiRecord *third = makeGui(library, 0x7003);
    SEGuiRecord *fourth = makeGui(library, 0x7004);
    if (first == nullptr || second == nullptr || third == nullptr || fourth == nullptr) {
        fact("records.foreign", "instances missing");
        return;
    }
    g_log.foreign = 0;
    call(first, DM_OPEN);
    call(second, DM_OPEN);
    call(third, GDM_START);
    call(fourth, GDM_START);
    call(third, GDM_PIN_VALUE_CHANGED, 0);
    call(fourth, GDM_PIN_VALUE_CHANGED, 0);
    fact("records.foreign", std::to_string(g_log.foreign));
    call(fourth, GDM_CLOSE);
    call(third, GDM_CLOSE);
    call(second, DM_CLOSE);
    call(first, DM_CLOSE);
}

std::string heapText(const heap_counter::Change &change, bool with_events) {
    if (with_events) {
        return change.events_counted
                   ? "allocations=" + std::to_string(change.allocations) + " frees=" + std::to_string(change.frees)
                   : "not counted here";
    }
    return "blocks=" + std::to_string(change.blocks) + " kib=" + std::to_string(change.bytes / 1024);
}

// What the process entry and the event entry take from the heap.
void processAllocationFacts(modhost::ModuleLibrary &library) {
    SEModuleRecord *audio = makeAudio(library, 0x8001);
    if (audio == nullptr) {
        fact("process.allocations", "no audio side");
        return;
    }
    call(audio, DM_OPEN);
    heap_counter::begin();
    for (uint32_t block = 0; block < 100; ++block) {
        process(audio, 64);
        if (block % 10 == 0) {
            deliver(audio, block * 64);
        }
    }
    const heap_counter::Change change = heap_counter::end();
    call(audio, DM_CLOSE);
    fact("process.allocations", heapText(change, true));
}

// One instance of each side made, driven and closed.
void cycle(modhost::ModuleLibrary &library) {
    if (SEModuleRecord *audio = makeAudio(library, 0x9001)) {
        call(audio, DM_SET_SAMPLE_RATE, 0, 0, nullptr, 44100.0f);
        call(audio, DM_SET_BLOCK_SIZE, 0, 64);
        call(audio, DM_OPEN);
        for (int block = 0; block < 4; ++block) {
            process(audio, 64);
        }
        call(audio, DM_CLOSE);
    }
    if (SEGuiRecord *gui = makeGui(library, 0x9002)) {
        call(gui, GDM_START);
        call(gui, GDM_PIN_VALUE_CHANGED, 0);
        call(gui, GDM_PIN_VALUE_CHANGED, 1);
        call(gui, GDM_CLOSE);
    }
}

// What 20 cycles leave on the heap, after one that may set up what later ones reuse.
void cycleFacts(modhost::ModuleLibrary &library) {
    cycle(library);
    heap_counter::begin();
    for (int i = 0; i < 20; ++i) {
        cycle(library);
    }
    fact("cycles.heap", heapText(heap_counter::end(), false));
}

#if defined(_WIN32)
// What 30 loads of the library, each with a scan and a cycle, leave in the process.
void loadCycleFacts(const std::string &path) {
    const auto load = [&] {
        modhost::CallTrace trace;
        auto library = modhost::ModuleLibrary::open(path, trace);
        library->modules(4);
        cycle(*library);
    };
    load();
    unload::takeCensus();
    const unload::Census before = unload::takeCensus();
    for (int i = 0; i < 30; ++i) {
        load();
    }
    const unload::Census after = unload::takeCensus();
    fact("load-cycles",
         "tls=" + std::to_string(static_cast<int64_t>(before.free_tls_slots) - after.free_tls_slots) +
             " blocks=" + std::to_string(static_cast<int64_t>(after.busy_blocks) - before.busy_blocks) +
             " handles=" + std::to_string(static_cast<int64_t>(after.open_handles) - before.open_handles));
}
#endif

// Opcodes that the protocol does not define, sent to an opened or started instance.
void unknownOpcodes(modhost::ModuleLibrary &library, bool audio_side) {
    std::string answers;
    clearLog();
    if (audio_side) {
        SEModuleRecord *audio = makeAudio(library, 0xA001);
        if (audio == nullptr) {
            fact("unknown", "no audio side");
            return;
        }
        call(audio, DM_OPEN);
        clearLog();
        for (int32_t opcode : {14, 42, 200, -1}) {
            answers += " " + std::to_string(call(audio, opcode, 1, 2));
        }
        const int calls = g_log.count;
        call(audio, DM_CLOSE);
        fact("unknown", "answered" + answers + " calls=" + std::to_string(calls));
    } else {
        SEGuiRecord *gui = makeGui(library, 0xA002);
        if (gui == nullptr) {
            fact("unknown", "no user-interface side");
            return;
        }
        call(gui, GDM_START);
        clearLog();
        for (int32_t opcode : {13, 42, 100, -1}) {
            answers += " " + std::to_string(call(gui, opcode, 1, 2));
        }
        const int calls = g_log.count;
        call(gui, GDM_CLOSE);
        fact("unknown", "answered" + answers + " calls=" + std::to_string(calls));
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fixture_probe LIBRARY facts|audio-unknown|gui-unknown\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string task = argv[2];
    if (task != "facts" && task != "audio-unknown" && task != "gui-unknown") {
        std::fprintf(stderr, "fixture_probe: unknown task '%s'\n", task.c_str());
        return 2;
    }
    modhost::CallTrace trace;
    std::unique_ptr<modhost::ModuleLibrary> library;
    try {
        library = modhost::ModuleLibrary::open(path, trace);
    } catch (const modhost::LoadError &e) {
        std::fprintf(stderr, "fixture_probe: %s\n", e.what());
        return 3;
    }
    if (task == "facts") {
        scanFacts(*library);
        kindFacts(*library);
        recordFacts(*library);
        pinFacts(*library);
        audioFacts(*library);
        guiFacts(*library);
        foreignRecordFacts(*library);
        processAllocationFacts(*library);
        cycleFacts(*library);
#if defined(_WIN32)
        library.reset();
        loadCycleFacts(path);
#endif
    } else {
        unknownOpcodes(*library, task == "audio-unknown");
    }
    std::fflush(stdout);
    return 0;
}
