// The script commands that drive the instances as a host may, beyond setting pins: raw
// dispatcher calls, events, the host's own answers, new settings, closing and making the instances
// again. `modhost fuzz` writes its sessions with them; a person can replay or write them by hand.
#include "script/Script.h"

#include "platform/TextEscaping.h"
#include "script/Numbers.h"
#include "script/ScriptCommands.h"

#include <ostream>

namespace modhost {

namespace {

int32_t intArgument(std::string_view what, std::string_view word) {
    int32_t value = 0;
    const NumberStatus status = parseInt32(word, value);
    if (status != NumberStatus::Ok) {
        throw ScriptProblem{std::string(what) + ": " + int32Problem(word, status)};
    }
    return value;
}

float floatArgument(std::string_view what, std::string_view word) {
    float value = 0.0f;
    const NumberStatus status = parseFloat(word, value);
    if (status != NumberStatus::Ok) {
        throw ScriptProblem{std::string(what) + ": " + floatProblem(word, status)};
    }
    return value;
}

enum class Which { Audio, Gui, Both };

// The instance the first argument of `line` names.
Which instanceArgument(const ScriptLine &line, bool both_allowed) {
    const std::string_view word = line.words.word[1];
    if (word == "audio") {
        return Which::Audio;
    }
    if (word == "gui") {
        return Which::Gui;
    }
    if (both_allowed && word == "both") {
        return Which::Both;
    }
    refuseUsage(line);
}

const char kClosedAudio[] = "the audio-side instance is closed (reopen makes it again)";
const char kClosedGui[] = "the user-interface instance is closed (reopen makes it again)";

} // namespace

Script::Result Script::copies(const ScriptLine &l) {
    requireWords(l, 2);
    int32_t copies = 0;
    const std::string problem = intSetting("copies", l.words.word[1], 0, Session::kCopyLimit, copies);
    if (!problem.empty()) {
        throw ScriptProblem{problem};
    }
    m_session.setCopies(copies);
    return Result::Ok;
}

Script::Result Script::rate(const ScriptLine &l) {
    requireWords(l, 2);
    float rate = 0.0f;
    const std::string problem = positiveFloatSetting("rate", l.words.word[1], rate);
    if (!problem.empty()) {
        throw ScriptProblem{problem};
    }
    m_session.setSampleRate(rate);
    return Result::Ok;
}

Script::Result Script::block(const ScriptLine &l) {
    requireWords(l, 2);
    int32_t frames = 0;
    const std::string problem = intSetting("block", l.words.word[1], 1, INT32_MAX, frames);
    if (!problem.empty()) {
        throw ScriptProblem{problem};
    }
    m_session.setBlockSize(frames);
    return Result::Ok;
}

Script::Result Script::reopen(const ScriptLine &l) {
    requireWords(l, 1);
    try {
        m_session.restart();
    } catch (const SessionError &e) {
        throw ScriptProblem{std::string("reopen: ") + e.what()};
    }
    return Result::Ok;
}

Script::Result Script::dispatch(const ScriptLine &l) {
    const ScriptWords &w = l.words;
    if (w.count < 3 || w.count > 6) {
        refuseUsage(l);
    }
    const Which side = instanceArgument(l, false);
    const int32_t opcode = intArgument("bad opcode", w.word[2]);
    // INDEX, VALUE and OPTION are 0 where left out, as the protocol passes unused arguments.
    const int32_t index = w.count > 3 ? intArgument("bad index", w.word[3]) : 0;
    const int32_t value = w.count > 4 ? intArgument("bad value", w.word[4]) : 0;
    const float option = w.count > 5 ? floatArgument("bad option", w.word[5]) : 0.0f;
    if (opcode == 1) {
        throw ScriptProblem{std::string(side == Which::Audio ? "DM_CLOSE" : "GDM_CLOSE") +
                            " ends the instance: use close " + (side == Which::Audio ? "audio" : "gui")};
    }
    intptr_t result = 0;
    if (side == Which::Audio) {
        // A host never sends these two; the module ends the process on them by design, so a
        // session that did would show nothing about the module.
        if (opcode == 7 || opcode == 10) {
            throw ScriptProblem{"audio-side opcode " + std::to_string(opcode) +
                                " is never sent to an audio-side instance (its contract check ends the process)"};
        }
        if (!m_session.audio().alive()) {
            throw ScriptProblem{kClosedAudio};
        }
        if (opcode == DM_SET_SAMPLE_RATE) {
            result = m_session.setSampleRate(option); // the host keeps in step with what it sent
        } else if (opcode == DM_SET_BLOCK_SIZE) {
            result = m_session.setBlockSize(value); // blocks of that size from now on
        } else if (opcode == DM_GET_PIN_PROPERTIES) {
            // The description goes into a record of the host's, as the protocol has it.
            SEPinProperties properties{};
            result = m_session.audio().dispatch(opcode, index, value, &properties, option);
        } else {
            result = m_session.audio().dispatch(opcode, index, value, nullptr, option);
        }
    } else {
        if (!m_session.gui().alive()) {
            throw ScriptProblem{kClosedGui};
        }
        result = m_session.gui().dispatch(opcode, index, value, nullptr, option);
    }
    m_out << w.word[1] << ' ' << opcode << " => " << result << '\n';
    return Result::Ok;
}

Script::Result Script::event(const ScriptLine &l) {
    requireWords(l, 6);
    const ScriptWords &w = l.words;
    const int32_t time = intArgument("bad time", w.word[1]);
    if (time < 0) {
        throw ScriptProblem{"event takes a time of 0 or more samples after the clock, not " + excerpt(w.word[1])};
    }
    SEEvent e{};
    e.event_type = intArgument("bad type", w.word[2]);
    e.int_value = intArgument("bad INT", w.word[3]);
    e.int_value2 = intArgument("bad INT2", w.word[4]);
    e.ptr_value = intArgument("bad PTR", w.word[5]);
    if (e.event_type == EVT_RUN_FUNCTION) {
        // Its word names code of the module's to run: only the module makes such events.
        throw ScriptProblem{"event type 21 runs the member operation its word names; only the module makes those"};
    }
    if (!m_session.audio().alive()) {
        throw ScriptProblem{kClosedAudio};
    }
    // A pin status carries the value the host holds for the pin (written to its value address).
    m_session.engine().hostEvent(static_cast<uint32_t>(time), e);
    return Result::Ok;
}

Script::Result Script::answer(const ScriptLine &l) {
    requireWords(l, 3);
    const ScriptWords &w = l.words;
    if (w.word[1] == "AM_PIN_COUNT") {
        m_session.setPinCountAnswer(intArgument("bad pin count", w.word[2]));
    } else if (w.word[1] == "GAM_GET_PIN_TEXT") {
        const std::string_view how = w.word[2];
        if (how == "held") {
            m_session.gui().setTextAnswers(GuiInstance::TextAnswers::Held);
        } else if (how == "none") {
            m_session.gui().setTextAnswers(GuiInstance::TextAnswers::None);
        } else if (how == "changing") {
            m_session.gui().setTextAnswers(GuiInstance::TextAnswers::Changing);
        } else {
            refuseUsage(l);
        }
    } else {
        refuseUsage(l);
    }
    return Result::Ok;
}

Script::Result Script::close(const ScriptLine &l) {
    requireWords(l, 2);
    const Which which = instanceArgument(l, true);
    const bool audio = which != Which::Gui && m_session.audio().alive();
    const bool gui = which != Which::Audio && m_session.gui().alive();
    if (!audio && !gui) {
        throw ScriptProblem{which == Which::Audio ? "the audio-side instance is closed already"
                            : which == Which::Gui ? "the user-interface instance is closed already"
                                                  : "both instances are closed already"};
    }
    // The user-interface side first, as the host application closes them.
    if (gui) {
        m_session.closeGui();
    }
    if (audio) {
        m_session.closeAudio();
    }
    return Result::Ok;
}

} // namespace modhost
