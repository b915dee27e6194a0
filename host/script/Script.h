// Script: the commands of a modhost session, one a line, from a file, standard input or a prompt.
//
//   set PIN VALUE     a number for a float or integer pin, a quoted text ("a\n\x41") for a text pin
//   pulse PIN         set it to 1, then to 0
//   show [PIN]        the values the host holds
//   expect PIN VALUE  the value the host must hold now
//   process N         N blocks of the audio side
//   at SAMPLE COMMAND set, pulse or event when processing reaches SAMPLE, counted from the first
//                     sample processed (the block is split there); at +N COMMAND: N samples on
// and for sample pins (ScriptAudioCommands.cpp):
//   set IN VALUE | sine FREQ | impulse | noise SEED | file PATH   what feeds a sample input
//   show OUT          peak, RMS and the first samples of the last `process`
//   expect OUT [peak|rms] VALUE [TOLERANCE]   every sample (or the figure) within TOLERANCE of VALUE
//   trace on|off      show the calls crossing the boundary
//   help, quit, exit
// and those that drive the instances as a host may (ScriptHostCommands.cpp), which the fuzzer
// writes too:
//   dispatch audio|gui OPCODE [INDEX [VALUE [OPTION]]]   one dispatcher call, as given
//   event TIME TYPE INT INT2 PTR   an event, due TIME samples after the clock
//   answer AM_PIN_COUNT N          the pin count from the next reopen on
//   answer GAM_GET_PIN_TEXT held|none|changing   how text reads are answered
//   rate HZ, block N               DM_SET_SAMPLE_RATE, DM_SET_BLOCK_SIZE
//   close audio|gui|both, reopen
// and those that make the host judge the samples (ScriptSampleJudging.cpp), which the fuzzer
// writes at a session's start:
//   judge on|off   every process call's samples held to the rules of sample buffers
//   twin on        a second session from here on, given every line, whose blocks run split
//                  otherwise; its output must be the same, sample for sample
// PIN is a pin's name (its exact name, or else in any case) or its index. `#` starts a comment.
// Numbers are read as Numbers.h says: decimal, hex only after 0x.
#ifndef MODHOST_SCRIPT_H
#define MODHOST_SCRIPT_H

#include "instance/AudioJudge.h"
#include "instance/Session.h"
#include "script/LineSource.h"
#include "script/ScriptSyntax.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace modhost {

// A command that `at` defers runs through this Script: it must outlive the blocks that run it.
class Script {
  public:
    Script(Session &session, std::ostream &out, std::ostream &err, std::function<void(bool)> set_trace);

    enum class Result { Ok, ExpectFailed, Error, Quit };
    // Runs one line. `where` is "file:line" for messages.
    Result runLine(std::string_view line, const std::string &where);
    // Runs every line of `lines` until its end or `quit`; `name` ("<stdin>", a path) starts each
    // message. A script stops at its first bad line; an interactive source (a person at a prompt)
    // carries on after one, and a line cancelled there is asked again. Answers the exit status: 0,
    // 1 (an expect failed) or 2 (a bad line in a script, or a source that cannot be read on).
    int run(LineSource &lines, const std::string &name);

    // Makes the signal of `set IN file PATH`: the file's samples for the input that stands at
    // `input` among the module's sample inputs. Throws ScriptProblem with what is wrong. Without
    // one, the command answers that this build reads no sound files.
    using FileSignalMaker = std::function<std::unique_ptr<Signal>(const std::string &path, std::size_t input)>;
    void setFileSignalMaker(FileSignalMaker maker) { m_file_signals = std::move(maker); }
    // Refuses `command` from now on, as an error whose message is `reason` ("process runs blocks of
    // its own: ..."): for a caller in which the command cannot apply (a render runs its own blocks).
    void refuse(std::string command, std::string reason);
    // Makes and starts the session of `twin on`, on the same module, with `settings`, tracing into
    // `trace`. Throws SessionError. Without one, `twin on` answers that it cannot be used here.
    using SessionMaker = std::function<std::unique_ptr<Session>(CallTrace &trace, const SessionSettings &settings)>;
    void setTwinMaker(SessionMaker maker) { m_make_twin = std::move(maker); }
    // The worst result of the commands that `at` deferred and that have run since: Ok,
    // ExpectFailed or Error (each was reported as it ran).
    Result deferredResult() const { return m_deferred; }
    // Told the sample each command that `at` deferred runs at, as it runs (a render's plot marks it).
    void onDeferredRun(std::function<void(uint64_t sample)> observer) { m_deferred_run = std::move(observer); }

  private:
    int32_t pinArgument(std::string_view word);
    void show(int32_t pin);
    std::string valueText(int32_t pin) const;
    Result setOrExpect(bool set, std::string_view pin_word, std::string_view value_word, const std::string &where);
    // The commands of ScriptHostCommands.cpp; answers false for a line that is none of them.
    // Throws ScriptProblem.
    bool runHostCommand(const ScriptWords &words);
    void dispatch(const ScriptWords &words);
    void event(const ScriptWords &words);
    void answer(const ScriptWords &words);
    void close(const ScriptWords &words);
    // The commands of ScriptAudioCommands.cpp.
    void at(const ScriptWords &words, std::string_view line, const std::string &where);
    bool isSamplePin(int32_t pin) const;
    void setSamples(int32_t pin, const ScriptWords &words);
    Result expectSamples(int32_t pin, const ScriptWords &words, const std::string &where);
    void showSamples(int32_t pin);
    // The commands of ScriptSampleJudging.cpp.
    void judge(const ScriptWords &words);
    void twin(const ScriptWords &words);
    // Whether the line goes to the twin as well.
    static bool mirrored(std::string_view command);
    void mirror(std::string_view line, const std::string &where);
    // `process N`: N blocks, and the twin's with them.
    void processBlocks(int32_t n);

    Session &m_session;
    std::ostream &m_out;
    std::ostream &m_err;
    std::function<void(bool)> m_set_trace;
    FileSignalMaker m_file_signals;
    std::vector<std::pair<std::string, std::string>> m_refused; // command, reason
    Result m_deferred = Result::Ok;
    std::function<void(uint64_t)> m_deferred_run;
    bool m_deferred_running = false; // a line of an `at` runs
    SessionMaker m_make_twin;
    std::unique_ptr<AudioJudge> m_judge;
    struct Twin;
    // Shared, not unique: Twin is defined in ScriptSampleJudging.cpp alone.
    std::shared_ptr<Twin> m_twin;
};

} // namespace modhost

#endif
