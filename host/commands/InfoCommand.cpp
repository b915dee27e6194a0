/*
 * Prints what a library says of its modules and, for their pins, makes an audio-side instance of
 * each module in turn. Opening the library is the only step that fails the command; a module that
 * gives no instance gets a line saying so and the listing goes on. Each instance is closed before
 * the next module is made. No session is started here.
 */
#include "commands/InfoCommand.h"

#include "commands/ExitStatus.h"
#include "instance/AudioInstance.h"
#include "library/ModuleLibrary.h"
#include "textstash_version.h"
#include "trace/CallTrace.h"
#include "trace/TraceFormat.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace modhost {

namespace {

// Joins the names of the set bits with "|", in table order. Bits without a name are gathered in
// `rest` and added as one hexadecimal number, so no flag is lost: IO_PRIVATE with an unnamed bit
// 0x8000 would read "IO_PRIVATE|0x8000". No bits at all read "none".
std::string flagNames(int32_t flags) {
    static const std::pair<int32_t, const char *> names[] = {{IO_REPEAT_LAST, "IO_REPEAT_LAST"},
                                                             {IO_PRIVATE, "IO_PRIVATE"},
                                                             {IO_UI_COMMUNICATION, "IO_UI_COMMUNICATION"},
                                                             {IO_UI_ALSO_AUDIO, "IO_UI_ALSO_AUDIO"},
                                                             {IO_PATCH_STORE, "IO_PATCH_STORE"}};
    std::string out;
    int32_t rest = flags;
    for (const auto &[bit, name] : names) {
        if ((flags & bit) != 0) {
            out += (out.empty() ? "" : "|") + std::string(name);
            rest &= ~bit;
        }
    }
    if (rest != 0) {
        char extra[16];
        std::snprintf(extra, sizeof extra, "0x%x", static_cast<unsigned>(rest));
        out += (out.empty() ? "" : "|") + std::string(extra);
    }
    return out.empty() ? "none" : out;
}

} // namespace

int info(const InfoOptions &o, std::ostream &out, std::ostream &err) {
    const std::string &path = o.library;
    // Declared before the library that is given it, so it is destroyed after it.
    CallTrace trace;
    std::string problem;
    const std::unique_ptr<ModuleLibrary> library = ModuleLibrary::tryOpen(path, trace, problem);
    if (!library) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitLoad;
    }
    const std::vector<ModuleInfo> modules = library->modules();
    out << "modhost " TEXTSTASH_VERSION "\n";
    out << "library " << displayText(path) << ": " << modules.size()
        << (modules.size() == 1 ? " module\n" : " modules\n");
    for (const ModuleInfo &m : modules) {
        // The longest line is 34 fixed characters and three numbers of 8 digits, 59 bytes with the
        // terminator.
        char words[96];
        std::snprintf(words, sizeof words, "word_a=0x%x word_b=0x%x common_word=0x%x", static_cast<unsigned>(m.word_a),
                      static_cast<unsigned>(m.word_b), static_cast<unsigned>(m.common_word));
        // Texts from the module are shown escaped: a control byte in a name must not drive the terminal.
        out << "module " << m.index << ": " << displayText(m.name, 200) << "\n  id: " << displayText(m.id, 200)
            << "\n  about: " << displayText(m.about, 200) << "\n  " << words << '\n';
        // The instance has to exist before the module, because its callback and handle are
        // arguments of makeModule. A new one for each module keeps their pins apart.
        AudioInstance audio(trace, "audio");
        void *record = library->makeModule(m.index, SE_KIND_AUDIO, AudioInstance::callback(), audio.handle());
        if (record == nullptr) {
            out << "  pins: (the module made no audio-side instance)\n";
            // Nothing was attached, so there is nothing to close; the exit status stays kExitOk.
            continue;
        }
        audio.attach(static_cast<SEModuleRecord *>(record));
        const std::vector<PinDescription> pins = audio.describePins();
        out << "  pins: " << pins.size() << '\n';
        for (const PinDescription &p : pins) {
            out << "    " << p.index << ' ' << displayText(p.name, 200) << ' ' << (p.direction == DR_OUT ? "out" : "in")
                << ' ' << datatypeName(p.datatype) << ' ' << flagNames(p.flags) << '\n';
        }
        audio.close();
    }
    return kExitOk;
}

} // namespace modhost
