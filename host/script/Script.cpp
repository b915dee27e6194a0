/*
 * Reads a session's commands line by line and carries them out on the module's pins and engine.
 * Each line is split into words, checked against the refused commands, looked up in the command
 * table and passed to the handler the table names. A handler reports a bad line by throwing
 * ScriptProblem, which is caught in one place and becomes a message and an Error result, while a
 * failed expectation is an ordinary result. The loop over the lines folds these results, and those
 * of deferred commands, into the exit status.
 */
#include "script/Script.h"

#include "platform/Interrupt.h"
#include "platform/TextEscaping.h"

#include "script/Numbers.h"
#include "script/ScriptCommands.h"
#include "script/ScriptSyntax.h"
#include "trace/TraceFormat.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace modhost {

namespace {

// Folds both sides, unlike its counterpart in Numbers.cpp, because pin names and typed words may
// each hold capitals. Only ASCII letters are folded; other bytes must match exactly.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[k]) != lower(b[k])) {
            return false;
        }
    }
    return true;
}

// The types that are set and read through setInt and intValue. A type that is neither one of
// these, float nor text is refused by setOrExpect.
bool isIntegerType(int32_t type) { return type == DT_INT32 || type == DT_INT16 || type == DT_INT8; }

// A value output of the audio side holds what the module writes: the host reads it, never sets it.
void refuseModuleOutput(const Session &session, int32_t pin, const std::string &name) {
    const AudioPin *p = session.engine().audioPin(pin);
    // A pin the engine answers null for is let through: only one found there that is not an input
    // is refused.
    if (p != nullptr && !p->input()) {
        throw ScriptProblem{name +
                            " is an output of the audio side: the module writes its value, which modhost reads "
                            "after every block (show " +
                            name + " and expect " + name + " read it)"};
    }
}

} // namespace

// Keeps references to the session and both streams, so they must outlive the Script. `set_trace`
// must be callable, as runTrace calls it without a check.
Script::Script(Session &session, std::ostream &out, std::ostream &err, std::function<void(bool)> set_trace)
    : m_session(session), m_out(out), m_err(err), m_set_trace(std::move(set_trace)) {}

// Tries an exact name, then a name in any case, then an index, so a pin named "2" wins over the
// pin with index 2. The answer is an index the GUI side has a pin for, which lets callers
// dereference gui.pin() unchecked.
int32_t Script::pinArgument(std::string_view word) {
    const GuiInstance &gui = m_session.gui();
    const std::vector<PinDescription> &pins = m_session.pins();
    int32_t index = -1;
    for (const PinDescription &p : pins) {
        if (p.name == word) {
            index = p.index;
            break;
        }
    }
    // Every match is gathered, not just the first, so that an ambiguous word is refused: with pins
    // "Gain" and "GAIN", "Gain" finds the first exactly, but "gain" could be either.
    if (index < 0) {
        std::vector<const PinDescription *> matches;
        for (const PinDescription &p : pins) {
            if (sameNameIgnoringCase(p.name, word)) {
                matches.push_back(&p);
            }
        }
        if (matches.size() > 1) {
            std::string names;
            for (const PinDescription *p : matches) {
                names += (names.empty() ? "" : ", ") + displayText(p->name);
            }
            throw ScriptProblem{"pin " + excerpt(word) + " could be any of " + names +
                                "; give its exact name or its index"};
        }
        if (matches.size() == 1) {
            index = matches.front()->index;
        }
    }
    if (index < 0 && parseInt32(word, index) != NumberStatus::Ok) {
        index = -1;
    }
    // Catches an index with no pin behind it as well as a word that was neither name nor number; a
    // negative number such as "-1" ends here too.
    if (index < 0 || gui.pin(index) == nullptr) {
        std::string names;
        for (const PinDescription &p : pins) {
            names += (names.empty() ? "" : ", ") + displayText(p.name);
        }
        throw ScriptProblem{"unknown pin " + excerpt(word) + " (pins: " + names + ")"};
    }
    return index;
}

// `pin` must exist, since the pointer is dereferenced at once. Any type other than text and float
// is read as an integer.
std::string Script::valueText(int32_t pin) const {
    const HostPin &p = *m_session.gui().pin(pin);
    const int32_t type = p.description.datatype;
    if (type == DT_TEXT) {
        return quoteText(p.text, 200);
    }
    if (type == DT_FLOAT) {
        return floatText(m_session.gui().floatValue(pin));
    }
    return std::to_string(m_session.gui().intValue(pin));
}

void Script::show(int32_t pin) {
    if (isSamplePin(pin)) {
        showSamples(pin);
        return;
    }
    const HostPin *p = m_session.gui().pin(pin);
    m_out << displayText(p->description.name) << " = " << valueText(pin) << '\n';
}

// Reads the value by the pin's type first, for set and expect alike, so both refuse the same text
// before anything is changed or compared. A failed expectation is returned, not thrown, so that a
// script can go on to its next line.
Script::Result Script::setOrExpect(bool set, std::string_view pin_word, std::string_view value_word,
                                   const std::string &where) {
    GuiInstance &gui = m_session.gui();
    const int32_t pin = pinArgument(pin_word);
    const PinDescription &d = gui.pin(pin)->description;
    const std::string name = displayText(d.name);
    std::string text, problem;
    float f = 0.0f;
    int32_t i = 0;
    // An expected text is compared as it is read: a copy of it beside its line would double what
    // a long one costs.
    QuotedComparison comparison;
    if (d.datatype == DT_TEXT && !set) {
        if (!compareQuoted(value_word, gui.pin(pin)->text, comparison, problem)) {
            throw ScriptProblem{"bad value for " + name + ": " + problem};
        }
    } else if (d.datatype == DT_TEXT) {
        if (!parseQuoted(value_word, text, problem)) {
            throw ScriptProblem{"bad value for " + name + ": " + problem};
        }
    } else if (d.datatype == DT_FLOAT) {
        const NumberStatus status = parseFloat(value_word, f);
        if (status != NumberStatus::Ok) {
            throw ScriptProblem{"bad value for " + name + ": " + floatProblem(value_word, status)};
        }
    } else if (isIntegerType(d.datatype)) {
        const NumberStatus status = parseInt32(value_word, i);
        if (status != NumberStatus::Ok) {
            throw ScriptProblem{"bad value for " + name + ": " + int32Problem(value_word, status)};
        }
        // A 16- or 8-bit pin holds what its variable can: nothing is wrapped on the way.
        const int32_t bits = d.datatype == DT_INT16 ? 16 : d.datatype == DT_INT8 ? 8 : 32;
        // For 8 bits this gives -128 to 127. The shifts are done in 64 bits because, for a 32-bit
        // pin, 1 << 31 would not fit in an int32_t.
        const int64_t low = -(int64_t{1} << (bits - 1)), high = (int64_t{1} << (bits - 1)) - 1;
        if (i < low || i > high) {
            throw ScriptProblem{"bad value for " + name + ": " + excerpt(value_word) + " is out of the range of its " +
                                datatypeName(d.datatype) + " value (" + std::to_string(low) + " to " +
                                std::to_string(high) + ")"};
        }
    } else {
        throw ScriptProblem{"pin " + name + " holds a " + datatypeName(d.datatype) + " value, which the host cannot " +
                            (set ? "set" : "compare")};
    }
    if (set) {
        // Comes after the value is read, so a bad value for a module's output is reported as a bad
        // value. It applies to set only: expect may read such a pin.
        refuseModuleOutput(m_session, pin, name);
        if (d.datatype == DT_TEXT) {
            gui.setText(pin, std::move(text));
        } else if (d.datatype == DT_FLOAT) {
            gui.setFloat(pin, f);
        } else {
            gui.setInt(pin, i);
        }
        return Result::Ok;
    }
    bool held;
    std::string expected;
    if (d.datatype == DT_TEXT) {
        held = comparison.equal;
        // The comparison kept no full copy of the expected text, so the message is made from the
        // head and length it recorded.
        expected = quoteText(comparison.head, 200, comparison.length);
    } else if (d.datatype == DT_FLOAT) {
        const float actual = gui.floatValue(pin);
        // The match is exact, with no tolerance. Nan needs a case of its own because it never
        // equals itself, and without it "expect PIN nan" could not hold.
        held = actual == f || (std::isnan(actual) && std::isnan(f));
        expected = floatText(f);
    } else {
        held = gui.intValue(pin) == i;
        expected = std::to_string(i);
    }
    if (!held) {
        m_err << where << ": expect failed: " << name << ": expected " << expected << ", actual " << valueText(pin)
              << '\n';
        return Result::ExpectFailed;
    }
    return Result::Ok;
}

// Turns a ScriptProblem from any step into a message that starts with `where`, and into
// Result::Error. Exceptions of other types pass through to the caller.
Script::Result Script::runLine(std::string_view line, const std::string &where) {
    try {
        ScriptWords w;
        std::string problem;
        if (!splitWords(line, w, problem)) {
            throw ScriptProblem{problem};
        }
        // A line without words is a success, not an unknown command.
        if (w.count == 0) {
            return Result::Ok;
        }
        const std::string_view name = w.word[0];
        // Comes before the table lookup, so the given reason is shown instead of the command being
        // run. The name must match exactly.
        for (const auto &[refused, reason] : m_refused) {
            if (name == refused) {
                throw ScriptProblem{reason};
            }
        }
        const ScriptCommand *command = findScriptCommand(name);
        if (command == nullptr) {
            throw ScriptProblem{"unknown command " + excerpt(name) + " (try: help)"};
        }
        // The twin gets the line before this session's own handler runs. Lines run by `at` are
        // left out here, as m_deferred_running is set meanwhile.
        if (m_twin != nullptr && !m_deferred_running && command->twin_too) {
            mirror(line, where);
        }
        return (this->*command->handler)(ScriptLine{w, line, where, *command});
    } catch (const ScriptProblem &p) {
        m_err << where << ": error: " << p.message << '\n';
        return Result::Error;
    }
}

Script::Result Script::runSet(const ScriptLine &l) {
    const ScriptWords &w = l.words;
    // The word count is tested before the pin is looked up, so a line that is too short gets the
    // complaint about its words. A sample pin is given all the words, as its signal may take more
    // than one.
    if (w.count >= 3 && isSamplePin(pinArgument(w.word[1]))) {
        setSamples(pinArgument(w.word[1]), w);
        return Result::Ok;
    }
    requireWords(l, 3);
    return setOrExpect(true, w.word[1], w.word[2], l.where);
}

Script::Result Script::runExpect(const ScriptLine &l) {
    const ScriptWords &w = l.words;
    // Branches as runSet does: sample pins get the whole word list, and other pins a single value
    // to compare.
    if (w.count >= 3 && isSamplePin(pinArgument(w.word[1]))) {
        return expectSamples(pinArgument(w.word[1]), w, l.where);
    }
    requireWords(l, 3);
    return setOrExpect(false, w.word[1], w.word[2], l.where);
}

Script::Result Script::runPulse(const ScriptLine &l) {
    requireWords(l, 2);
    GuiInstance &gui = m_session.gui();
    const int32_t pin = pinArgument(l.words.word[1]);
    const int32_t type = gui.pin(pin)->description.datatype;
    refuseModuleOutput(m_session, pin, displayText(gui.pin(pin)->description.name));
    if (type == DT_FLOAT) {
        // Both values are set within this one command, and no block is processed between them
        // here.
        gui.setFloat(pin, 1.0f);
        gui.setFloat(pin, 0.0f);
    } else if (isIntegerType(type)) {
        gui.setInt(pin, 1);
        gui.setInt(pin, 0);
    } else {
        throw ScriptProblem{"pulse needs a float or integer pin; " + displayText(gui.pin(pin)->description.name) +
                            " is " + datatypeName(type)};
    }
    return Result::Ok;
}

Script::Result Script::runShow(const ScriptLine &l) {
    if (l.words.count > 2) {
        refuseUsage(l);
    }
    if (l.words.count == 2) {
        show(pinArgument(l.words.word[1]));
    } else {
        // Without a pin, all are shown, in the order the session lists them.
        for (const PinDescription &p : m_session.pins()) {
            show(p.index);
        }
    }
    return Result::Ok;
}

Script::Result Script::runProcess(const ScriptLine &l) {
    requireWords(l, 2);
    int32_t n = 0;
    // The count is checked before the statistics are reset, so a refused line leaves those of the
    // earlier blocks in place. A count of 0 is accepted and still resets them.
    if (parseInt32(l.words.word[1], n) != NumberStatus::Ok || n < 0) {
        throw ScriptProblem{"process takes a block count of 0 or more, not " + excerpt(l.words.word[1])};
    }
    m_session.engine().resetStats(); // show and expect of samples look at these blocks
    processBlocks(n);
    return Result::Ok;
}

Script::Result Script::runTrace(const ScriptLine &l) {
    requireWords(l, 2);
    // Only the exact lower-case words pass; anything else is refused before the trace is touched.
    if (l.words.word[1] != "on" && l.words.word[1] != "off") {
        refuseUsage(l);
    }
    m_set_trace(l.words.word[1] == "on");
    return Result::Ok;
}

Script::Result Script::runHelp(const ScriptLine &) {
    m_out << scriptHelp();
    return Result::Ok;
}

Script::Result Script::runQuit(const ScriptLine &) { return Result::Quit; }

// Entries add up and the first match wins, so refusing a command a second time does not change its
// message.
void Script::refuse(std::string command, std::string reason) {
    m_refused.emplace_back(std::move(command), std::move(reason));
}

int Script::run(LineSource &lines, const std::string &name) {
    // A line this long keeps no buffer for the rest of the session once it has run.
    constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;
    const bool interactive = lines.interactive();
    const std::string shown_name = displayText(name);
    int status = 0;
    unsigned long long number = 0;
    std::string line;
    if (interactive) {
        m_out << "modhost: module " << displayText(m_session.module().name) << " is running; type help for commands\n";
    }
    while (true) {
        const LineSource::Status got = lines.next(line);
        if (got == LineSource::Status::End) {
            break;
        }
        // Skips the count below, so a dropped line takes no number and the next one gets it.
        if (got == LineSource::Status::Cancelled) {
            continue;
        }
        // Counted before the Error check, so that the message names the line that could not be
        // read.
        ++number;
        const std::string where = shown_name + ":" + std::to_string(number);
        if (got == LineSource::Status::Error) {
            m_err << where << ": error: " << lines.problem() << '\n';
            // A source that cannot be read ends an interactive session too, since asking again
            // would not help.
            return 2;
        }
        const Result r = runLine(line, where);
        if (line.capacity() > kKeptCapacity) {
            // Swapping with an empty string gives the buffer up, whereas clear() would normally
            // keep its capacity.
            std::string().swap(line);
        }
        if (r == Result::Quit) {
            break;
        }
        if (r == Result::ExpectFailed && status == 0) {
            status = 1;
        }
        if (r == Result::Error && !interactive) {
            return 2;
        }
        // A command that `at` deferred counts as a line of its own when it has run.
        if (m_deferred == Result::Error && !interactive) {
            return 2;
        }
        // A deferred expect can fail during a `process` line that itself answers Ok, so the result
        // of that line alone would miss it.
        if (m_deferred == Result::ExpectFailed && status == 0) {
            status = 1;
        }
    }
    return status;
}

} // namespace modhost
