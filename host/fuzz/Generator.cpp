#include "fuzz/Generator.h"

#include "fuzz/Random.h"
#include "fuzz/TrickyValues.h"
#include "platform/TextEscaping.h"
#include "script/ScriptCommands.h"
#include "trace/TraceFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>

namespace modhost::fuzz {

namespace {

using Id = ScriptCommandId;

// A line of the command `id`: its name from the table of script commands, then `arguments`.
std::string line(Id id, const std::string &arguments = {}) {
    const std::string name(scriptCommand(id).name);
    return arguments.empty() ? name : name + ' ' + arguments;
}

bool isIntegerType(int32_t type) { return type == DT_INT32 || type == DT_INT16 || type == DT_INT8; }

bool audioSide(const PinDescription &p) {
    return (p.flags & IO_UI_COMMUNICATION) == 0 || (p.flags & IO_UI_ALSO_AUDIO) != 0;
}

// What feeds a sample input: silence, DC, full scale, the values no signal should hold, noise and
// generated signals.
const char *const kSignals[] = {"0",       "1",        "-1",     "0.5",        "-0.25",    "nan",
                                "-nan",    "inf",      "-inf",   "1e-40",      "-1.4e-45", "3.4028235e38",
                                "impulse", "sine 440", "sine 0", "sine 20000", "sine 1"};

class SessionWriter {
  public:
    SessionWriter(const std::vector<PinDescription> &pins, uint64_t seed, const GeneratorSettings &settings)
        : m_pins(pins), m_random(seed), m_settings(settings), m_pin_count(static_cast<int32_t>(pins.size())) {
        for (const PinDescription &p : pins) {
            if (audioSide(p) && p.direction == DR_OUT) {
                continue; // the module's own value: the host reads it and sets nothing
            }
            if (p.datatype == DT_TEXT || p.datatype == DT_FLOAT || isIntegerType(p.datatype)) {
                m_settable.push_back(p.index);
            }
            if (p.datatype == DT_FLOAT || isIntegerType(p.datatype)) {
                m_pulsable.push_back(p.index);
            }
        }
        // Audio-side pins count audio-side descriptions only.
        int32_t audio_index = 0;
        for (const PinDescription &p : pins) {
            if (!audioSide(p)) {
                continue;
            }
            m_has_samples = m_has_samples || p.datatype == DT_FSAMPLE;
            m_has_sample_outputs = m_has_sample_outputs || (p.datatype == DT_FSAMPLE && p.direction == DR_OUT);
            if (p.datatype == DT_FSAMPLE && p.direction == DR_IN) {
                m_feedable.push_back({p.index, audio_index});
            } else if ((p.datatype == DT_FLOAT || isIntegerType(p.datatype)) && p.direction != DR_OUT) {
                m_audio_values.push_back({p.index, audio_index});
            }
            ++audio_index;
        }
        // What the host answers to AM_PIN_COUNT unless told otherwise: the audio side's pins.
        m_pin_count = audio_index;
    }

    std::vector<std::string> lines() {
        // The host judges every process call's samples; half the sessions run a twin whose blocks
        // are split otherwise (opened at the rate the session sets after opening, when it does).
        if (m_has_samples) {
            add(line(Id::Judge, "on"));
        }
        if (m_has_sample_outputs && m_random.chance(50)) {
            if (m_random.chance(40)) {
                rate();
            }
            add(line(Id::Twin, "on"));
        }
        if (m_random.chance(30)) {
            rate();
        }
        if (m_random.chance(30)) {
            block();
        }
        const int steps =
            1 + static_cast<int>(m_random.below(static_cast<uint64_t>(std::max(m_settings.most_steps, 1))));
        for (int k = 0; k < steps; ++k) {
            step();
        }
        return std::move(m_lines);
    }

  private:
    enum Step {
        Set,
        Pulse,
        Process,
        Event,
        DispatchAudio,
        DispatchGui,
        Rate,
        Block,
        TextAnswer,
        PinCount,
        Close,
        Reopen,
        Feed,
        At
    };

    void step() {
        const bool audio = m_audio_open, gui = m_gui_open;
        const std::vector<unsigned> weights = {m_settable.empty() ? 0u : 34u,
                                               m_pulsable.empty() ? 0u : 8u,
                                               14u,
                                               audio ? 7u : 0u,
                                               audio ? 4u : 0u,
                                               gui ? 4u : 0u,
                                               3u,
                                               4u,
                                               3u,
                                               2u,
                                               audio || gui ? 2u : 0u,
                                               3u,
                                               audio && !given(m_feedable).empty() ? 12u : 0u,
                                               audio && !m_audio_values.empty() ? 6u : 0u};
        switch (static_cast<Step>(m_random.weighted(weights))) {
        case Set: set(); break;
        case Pulse: add(line(Id::Pulse, pinWord(m_pins, m_random.pick(m_pulsable)))); break;
        case Process: {
            static const int32_t blocks[] = {1, 1, 1, 2, 3, 4, 10};
            add(line(Id::Process, std::to_string(m_random.pick(blocks))));
            break;
        }
        case Event: event(); break;
        case DispatchAudio: dispatchAudio(); break;
        case DispatchGui: dispatchGui(); break;
        case Rate: rate(); break;
        case Block: block(); break;
        case TextAnswer: {
            static const char *const answers[] = {"held", "none", "changing"};
            add(line(Id::Answer, std::string("GAM_GET_PIN_TEXT ") + m_random.pick(answers)));
            break;
        }
        case PinCount: pinCount(); break;
        case Close: close(); break;
        case Reopen: reopen(); break;
        case Feed: feed(); break;
        case At: at(); break;
        }
    }

    struct AudioPinRef {
        int32_t pin;         // the description's index
        int32_t audio_index; // its pin on the audio side
    };
    // The pins of `pins` the open audio side was given.
    std::vector<int32_t> given(const std::vector<AudioPinRef> &pins) const {
        std::vector<int32_t> out;
        for (const AudioPinRef &p : pins) {
            if (p.audio_index < m_pin_count) {
                out.push_back(p.pin);
            }
        }
        return out;
    }

    void feed() {
        const int32_t pin = m_random.pick(given(m_feedable));
        std::string signal;
        switch (m_random.weighted({50, 20, 30})) {
        case 0: signal = m_random.pick(kSignals); break;
        case 1: signal = "noise " + std::to_string(m_random.bits()); break;
        default: signal = floatValue(); break;
        }
        add(line(Id::Set, pinWord(m_pins, pin) + ' ' + signal));
    }

    // A value change at a sample position: now, the next sample, the last of this block, the
    // first of the next, or within four blocks.
    void at() {
        const AudioPinRef &p = m_random.pick(m_audio_values);
        const int32_t times[] = {0, 1, std::max(m_block - 1, 0), m_block,
                                 static_cast<int32_t>(m_random.below(static_cast<uint64_t>(m_block) * 4))};
        const std::string when = '+' + std::to_string(times[m_random.weighted({1, 1, 1, 1, 2})]) + ' ';
        if (m_random.chance(30)) {
            add(line(Id::At, when + line(Id::Pulse, pinWord(m_pins, p.pin))));
        } else {
            const int32_t type = m_pins[static_cast<std::size_t>(p.pin)].datatype;
            add(line(Id::At,
                     when + line(Id::Set, pinWord(m_pins, p.pin) + ' ' +
                                              (type == DT_FLOAT ? floatValue() : std::to_string(intValue(type))))));
        }
    }

    void add(std::string line) { m_lines.push_back(std::move(line)); }

    std::string floatValue() {
        const std::size_t kind = m_random.weighted({40, 30, 30});
        if (kind == 0) {
            return m_random.pick(kFloats);
        }
        float f;
        if (kind == 1) {
            // A value near the usual range, -2 to 2, on a fine grid.
            f = static_cast<float>(static_cast<double>(m_random.below(1u << 24)) / (1u << 22) - 2.0);
        } else {
            const uint32_t bits = static_cast<uint32_t>(m_random.bits());
            std::memcpy(&f, &bits, sizeof f);
            if (f != f) {
                return (bits >> 31) != 0 ? "-nan" : "nan";
            }
        }
        return floatText(f);
    }

    int32_t intValue() {
        const std::size_t kind = m_random.weighted({50, 25, 25});
        if (kind == 0) {
            return m_random.pick(kIntegers);
        }
        if (kind == 1) {
            return m_random.range(-1000, 1000);
        }
        return static_cast<int32_t>(static_cast<uint32_t>(m_random.bits()));
    }
    // A value a pin of `type` holds: 16- and 8-bit pins take their own range only.
    int32_t intValue(int32_t type) {
        const int32_t v = intValue();
        return type == DT_INT16 ? static_cast<int16_t>(v) : type == DT_INT8 ? static_cast<int8_t>(v) : v;
    }

    std::string pattern(std::size_t length) {
        std::string unit;
        const std::size_t unit_length = 1 + m_random.below(16);
        for (std::size_t k = 0; k < unit_length; ++k) {
            unit.push_back(static_cast<char>(m_random.range(0x20, 0x7e)));
        }
        // Doubled until long enough: a few copies however long the text.
        std::string text = unit;
        text.reserve(length + unit.size());
        while (text.size() < length) {
            text.append(text, 0, std::min(text.size(), length - text.size()));
        }
        text.resize(length);
        return text;
    }

    std::string randomBytes(std::size_t length) {
        std::string text(length, '\0');
        uint64_t bits = 0;
        for (std::size_t k = 0; k < length; ++k) {
            if (k % 8 == 0) {
                bits = m_random.bits();
            }
            text[k] = static_cast<char>(bits & 0xFF);
            bits >>= 8;
        }
        return text;
    }

    std::size_t longLength() {
        std::vector<std::size_t> lengths;
        for (std::size_t n : kTextLengths) {
            if (n <= m_settings.most_text_bytes) {
                lengths.push_back(n);
            }
        }
        if (lengths.empty() || m_random.chance(10)) {
            return static_cast<std::size_t>(m_random.below(m_settings.most_text_bytes + 1));
        }
        return m_random.pick(lengths);
    }

    std::string textValue() {
        switch (m_random.weighted({8, 8, 25, 12, 12, 18, 7, 10})) {
        case 0: return {};
        case 1: return std::string(1, static_cast<char>(m_random.below(256)));
        case 2: return pattern(1 + m_random.below(40));
        case 3: return randomBytes(1 + m_random.below(300));
        case 4: {
            std::string text;
            const std::size_t pieces = 1 + m_random.below(200);
            for (std::size_t k = 0; k < pieces; ++k) {
                text += m_random.pick(kTextPieces);
            }
            if (m_random.chance(10)) {
                text.push_back('\0');
            }
            return text;
        }
        case 5: return pattern(longLength());
        case 6:
            return randomBytes(
                static_cast<std::size_t>(m_random.below(std::min<std::size_t>(m_settings.most_text_bytes, 65536) + 1)));
        default: {
            // Bytes after a zero byte: the host holds them, only those before it travel.
            std::string text = pattern(m_random.below(20));
            text.push_back('\0');
            return text + pattern(1 + m_random.below(20));
        }
        }
    }

    void set() {
        const int32_t pin = m_random.pick(m_settable);
        const int32_t type = m_pins[static_cast<std::size_t>(pin)].datatype;
        std::string value = type == DT_TEXT    ? quoteForScript(textValue())
                            : type == DT_FLOAT ? floatValue()
                                               : std::to_string(intValue(type));
        add(line(Id::Set, pinWord(m_pins, pin) + ' ' + value));
    }

    void event() {
        const int32_t type = m_random.pick(kEventTypes);
        // A pin status names a pin the instance was given; with none, there is no pin to name.
        if (type == EVT_PIN_STATUS && m_pin_count <= 0) {
            return;
        }
        // Now, next sample, the last of this block, the first of the next, or within four blocks.
        const int32_t times[] = {0, 1, std::max(m_block - 1, 0), m_block,
                                 static_cast<int32_t>(m_random.below(static_cast<uint64_t>(m_block) * 4))};
        const int32_t time = times[m_random.weighted({2, 1, 1, 1, 1})];
        const int32_t ptr = type == EVT_PIN_STATUS
                                ? static_cast<int32_t>(m_random.below(static_cast<uint64_t>(m_pin_count)))
                                : intValue();
        add(line(Id::Event, std::to_string(time) + ' ' + std::to_string(type) + ' ' + std::to_string(intValue()) + ' ' +
                                std::to_string(intValue()) + ' ' + std::to_string(ptr)));
    }

    std::string arguments(int32_t index) {
        return ' ' + std::to_string(index) + ' ' + std::to_string(intValue()) + ' ' + floatValue();
    }

    int32_t indexValue() {
        if (m_random.chance(50) && !m_pins.empty()) {
            return static_cast<int32_t>(m_random.below(m_pins.size() + 2));
        }
        return intValue();
    }

    void dispatchAudio() {
        const int32_t opcode = m_random.pick(kAudioOpcodes);
        add(line(Id::Dispatch,
                 "audio " + std::to_string(opcode) + (m_random.chance(60) ? arguments(indexValue()) : "")));
    }

    void dispatchGui() {
        // Mostly a notice of a pin the host holds; the user-interface side reads its value anew.
        if (!m_pins.empty() && m_random.chance(40)) {
            const int32_t pin = static_cast<int32_t>(m_random.below(m_pins.size()));
            add(line(Id::Dispatch,
                     "gui " + std::to_string(GDM_PIN_VALUE_CHANGED) + ' ' + std::to_string(pin) + " 0 0"));
            return;
        }
        const int32_t opcode = m_random.pick(kGuiOpcodes);
        add(line(Id::Dispatch, "gui " + std::to_string(opcode) + (m_random.chance(60) ? arguments(indexValue()) : "")));
    }

    void rate() {
        if (m_random.chance(70)) {
            add(line(Id::Rate, m_random.pick(kRates)));
        } else {
            add(line(Id::Rate, std::to_string(m_random.range(1000, 768000))));
        }
    }

    void block() {
        m_block = m_random.chance(70) ? m_random.pick(kBlocks) : m_random.range(1, 16384);
        add(line(Id::Block, std::to_string(m_block)));
    }

    void pinCount() {
        const int32_t n = static_cast<int32_t>(m_pins.size());
        const int32_t counts[] = {0, -1, std::max(n - 1, 0), 1, n + 1, 2 * n, 100000, n};
        const int32_t count = m_random.pick(counts);
        add(line(Id::Answer, "AM_PIN_COUNT " + std::to_string(count)));
        m_next_pin_count = count;
        // It takes effect when the instances are made again.
        if (m_random.chance(75)) {
            reopen();
        }
    }

    void close() {
        static const char *const which[] = {"audio", "gui", "both"};
        std::string w = m_random.pick(which);
        if ((w == "audio" && !m_audio_open) || (w == "gui" && !m_gui_open)) {
            w = "both";
        }
        add(line(Id::Close, w));
        if (w != "gui") {
            m_audio_open = false;
        }
        if (w != "audio") {
            m_gui_open = false;
        }
    }

    void reopen() {
        add(line(Id::Reopen));
        m_audio_open = m_gui_open = true;
        if (m_next_pin_count) {
            m_pin_count = *m_next_pin_count;
        }
    }

    const std::vector<PinDescription> &m_pins;
    Random m_random;
    GeneratorSettings m_settings;
    std::vector<int32_t> m_settable, m_pulsable;
    std::vector<AudioPinRef> m_feedable, m_audio_values;
    std::vector<std::string> m_lines;
    bool m_audio_open = true, m_gui_open = true;
    bool m_has_samples = false, m_has_sample_outputs = false;
    int32_t m_block = 1024;
    int32_t m_pin_count;                     // what the open audio side was given
    std::optional<int32_t> m_next_pin_count; // what the next one will be
};

bool plainWord(const std::string &name) {
    if (name.empty() || name[0] == '"') {
        return false;
    }
    for (char c : name) {
        if (c < 0x21 || c > 0x7e || c == '#') {
            return false;
        }
    }
    return true;
}

} // namespace

uint64_t sessionSeed(uint64_t run_seed, uint64_t index) { return run_seed + index; }

GeneratorRule generatorRule(ScriptCommandId command) {
    switch (command) {
    case Id::Set:
    case Id::Pulse:
    case Id::Process:
    case Id::At:
    case Id::Dispatch:
    case Id::Event:
    case Id::Answer:
    case Id::Rate:
    case Id::Block:
    case Id::Close:
    case Id::Reopen:
    case Id::Judge:
    case Id::Twin: return GeneratorRule::Writes;
    // What only reads or shows the session finds nothing a module can get wrong, and an expect
    // written blind would fail on the module's first own value.
    case Id::Show:
    case Id::Expect:
    case Id::Trace:
    case Id::Help: return GeneratorRule::NeverWrites;
    // A session runs to its last line: the fuzzer ends it itself.
    case Id::Quit:
    case Id::Exit: return GeneratorRule::NeverWrites;
    // Copies of a repeated pin change the pins the session was written for.
    case Id::Copies: return GeneratorRule::NeverWrites;
    }
    return GeneratorRule::None;
}

std::vector<std::string> generateSession(const std::vector<PinDescription> &pins, uint64_t session_seed,
                                         const GeneratorSettings &settings) {
    return SessionWriter(pins, session_seed, settings).lines();
}

std::string quoteForScript(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default:
            if (b >= 0x20 && b < 0x7f) {
                out.push_back(c);
            } else {
                appendByteEscape(out, b);
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string pinWord(const std::vector<PinDescription> &pins, int32_t index) {
    const std::string &name = pins[static_cast<std::size_t>(index)].name;
    const bool unique =
        std::count_if(pins.begin(), pins.end(), [&](const PinDescription &p) { return p.name == name; }) == 1;
    if (plainWord(name) && unique) {
        return name;
    }
    return std::to_string(index);
}

} // namespace modhost::fuzz
