// Script: the commands of a modhost session, one a line, from a file, standard input or a prompt.
//
// The commands, what each takes and which file handles it are in one table (ScriptCommands.cpp;
// `help` prints them): those of pins, processing, `at` and the trace here; those of sample pins in
// ScriptAudioCommands.cpp; those that drive the instances as a host may (dispatcher calls, events,
// the host's answers, settings, closing and making them again), which the fuzzer writes too, in
// ScriptHostCommands.cpp; and `judge` and `twin`, which make the host judge the samples, in
// ScriptSampleJudging.cpp. `at SAMPLE COMMAND` runs a command when processing reaches SAMPLE,
// counted from the first sample processed (the block is split there); `at +N COMMAND`, N samples
// on. PIN is a pin's name (its exact name, or else in any case) or its index. `#` starts a
// comment. Numbers are read as Numbers.h says: decimal, hex only after 0x.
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

struct ScriptCommand;
struct ScriptLine;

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
    // The table of commands (ScriptCommands.cpp) names the handlers below.
    friend class ScriptCommandTable;

    int32_t pinArgument(std::string_view word);
    void show(int32_t pin);
    std::string valueText(int32_t pin) const;
    Result setOrExpect(bool set, std::string_view pin_word, std::string_view value_word, const std::string &where);
    // The handlers of the table's commands; each throws ScriptProblem for a line it refuses.
    Result runSet(const ScriptLine &line);
    Result runExpect(const ScriptLine &line);
    Result runPulse(const ScriptLine &line);
    Result runShow(const ScriptLine &line);
    Result runProcess(const ScriptLine &line);
    Result runTrace(const ScriptLine &line);
    Result runHelp(const ScriptLine &line);
    Result runQuit(const ScriptLine &line);
    // The commands of ScriptHostCommands.cpp.
    Result dispatch(const ScriptLine &line);
    Result event(const ScriptLine &line);
    Result answer(const ScriptLine &line);
    Result copies(const ScriptLine &line);
    Result rate(const ScriptLine &line);
    Result block(const ScriptLine &line);
    Result close(const ScriptLine &line);
    Result reopen(const ScriptLine &line);
    // The commands of ScriptAudioCommands.cpp.
    Result runAt(const ScriptLine &line);
    bool isSamplePin(int32_t pin) const;
    void setSamples(int32_t pin, const ScriptWords &words);
    Result expectSamples(int32_t pin, const ScriptWords &words, const std::string &where);
    void showSamples(int32_t pin);
    // The commands of ScriptSampleJudging.cpp.
    Result judge(const ScriptLine &line);
    Result twin(const ScriptLine &line);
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
