// ChildProcess: another program run to its end with a time limit, its output captured. The
// validator and the fuzzer run each check and each session in one, so that a module that crashes,
// aborts or hangs ends only that child.
//
// Output goes to temporary files rather than pipes, so a child that writes a great deal never
// blocks on a reader; they are read back once the child has ended (at most `output_limit` bytes
// each, the first, or for stdout the last if asked).
#ifndef MODHOST_CHILDPROCESS_H
#define MODHOST_CHILDPROCESS_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace modhost {

struct ChildOptions {
    std::vector<std::string> arguments;                           // after the program's own name
    std::string input;                                            // what the child reads on standard input
    std::vector<std::pair<std::string, std::string>> environment; // added to this process's own
    double timeout_seconds = 30.0;                                // 0: no limit
    std::size_t output_limit = 1 << 20;                           // bytes of each of stdout and stderr kept
    bool keep_output_end = false; // keep the last output_limit bytes of stdout rather than the first
};

struct ChildResult {
    enum class Ending {
        Exited,    // exit_code holds its status
        Signalled, // ended by a signal (Linux): signal holds it
        TimedOut,  // ran past the limit and was ended
        NotStarted // problem says why
    };
    Ending ending = Ending::NotStarted;
    int exit_code = 0;
    int signal = 0;
    std::string out, err;
    uint64_t peak_memory = 0; // bytes: peak resident set (Linux) or peak working set (Windows)
    double seconds = 0.0;
    std::string problem;
    // "exit status 3", "signal 11 (Segmentation fault)", "timed out after 30 s", ...
    std::string describe() const;
};

class ChildProcess {
  public:
    ChildProcess(std::string program, ChildOptions options);
    ~ChildProcess(); // ends a child still running
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts the child; answers false (result().problem says why) when it cannot.
    bool start();
    // Answers true once the child has ended (or was ended for running past its limit); waits at
    // most `milliseconds` for it.
    bool wait(int milliseconds);
    const ChildResult &result() const { return m_result; }
    // The child's process id while it runs (0 before it starts).
    unsigned long processId() const;

  private:
    struct Platform;
    void finish();

    std::string m_program;
    ChildOptions m_options;
    ChildResult m_result;
    std::unique_ptr<Platform> m_platform;
    double m_started = 0.0;
    bool m_running = false;
};

// From the first call on, no child of this process outlives it. Children are started in a
// process group of their own that ends when this process ends (Linux: a death signal; Windows: a
// job object closed with the process), and SIGINT, SIGTERM and SIGHUP (Windows: Ctrl-C, Ctrl-Break
// and the console's close) end every running child at once and are noted, for the caller to stop
// and report an interrupted run. A second such signal ends this process at once with status 130.
void endChildrenOnInterrupt();
// The signal that interrupted the run (2 for a console event on Windows), or 0.
int interruption();

// Runs a child to its end.
ChildResult runChild(const std::string &program, ChildOptions options);
// The path of the running program, for starting itself again.
std::string currentExecutable();

} // namespace modhost

#endif
