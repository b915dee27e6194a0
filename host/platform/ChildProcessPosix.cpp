// ChildProcess on Linux: fork and execve, with the child's standard streams in files.
#include "platform/ChildProcess.h"

#include "platform/ChildProcessSupport.h"
#include "platform/TemporaryFile.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace modhost {

using childprocess::now;
using childprocess::readBack;

// Owns the paths of the three stream files and removes them when the ChildProcess goes, after
// finish() has read the output back. An empty path stands for a file that was not made.
struct ChildProcess::Platform {
    pid_t pid = -1;
    std::string out_path, err_path, in_path;
    ~Platform() {
        for (const std::string *p : {&out_path, &err_path, &in_path}) {
            if (!p->empty()) {
                unlink(p->c_str());
            }
        }
    }
};

ChildProcess::ChildProcess(std::string program, ChildOptions options)
    : m_program(std::move(program)), m_options(std::move(options)) {}

namespace {

// The process groups of the children running now, for a signal handler to end: plain slots
// that it reads without locks or allocation.
constexpr std::size_t kMostChildren = 4096;
// A slot of 0 is free. Slots are claimed and freed by compare-and-exchange, so two threads
// starting children cannot take the same one.
std::atomic<pid_t> g_children[kMostChildren];
volatile std::sig_atomic_t g_interruption = 0;

void remember(pid_t pid) {
    for (std::atomic<pid_t> &slot : g_children) {
        // Set anew for each slot, because a failed exchange overwrites it with the pid found
        // there.
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) {
            return;
        }
    }
}

void forget(pid_t pid) {
    for (std::atomic<pid_t> &slot : g_children) {
        pid_t held = pid;
        if (slot.compare_exchange_strong(held, 0)) {
            return;
        }
    }
}

// The first signal is noted and kills the running children, leaving this process to go on and
// collect them; a second one ends this process at once.
extern "C" void endChildren(int signal) {
    if (g_interruption != 0) {
        removeTemporaryFiles();
        _exit(130);
    }
    g_interruption = signal;
    for (std::atomic<pid_t> &slot : g_children) {
        const pid_t pid = slot.load();
        if (pid > 0) {
            // The negative pid reaches the whole group. The plain one covers a child that has not
            // yet run setpgid() and so has no group of its own.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
    }
}

// A new empty file, open for reading and writing, or -1.
int temporaryFile(std::string &path) {
    const char *folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/modhost-XXXXXX";
    // mkstemp() writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
        path = name.data();
    }
    return fd;
}

// The child's standard input (holding `input`, read from its start), output and error, in new
// temporary files, their paths in `paths` (the caller removes them); false (`problem` says why)
// when they cannot be made.
bool openStreams(const std::string &input, std::string (&paths)[3], int (&fds)[3], std::string &problem) {
    for (int k = 0; k < 3; ++k) {
        fds[k] = temporaryFile(paths[k]);
    }
    if (fds[0] < 0 || fds[1] < 0 || fds[2] < 0) {
        problem = std::string("cannot make temporary files: ") + std::strerror(errno);
        for (int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return false;
    }
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = ::write(fds[0], input.data() + written, input.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The child inherits this descriptor with its offset; without the rewind it would start
    // reading after the input and see an empty stream.
    lseek(fds[0], 0, SEEK_SET);
    return true;
}

// The program's arguments and environment as execve takes them, built before fork: after it only
// async-signal-safe calls.
struct ExecArguments {
    // envp and argv point into these strings, so both lists must be complete before pointers are
    // taken: a growing vector moves its strings. The object must also outlive the execve() call.
    std::vector<std::string> env_strings, arg_strings;
    std::vector<char *> envp, argv;

    ExecArguments(const std::string &program, const ChildOptions &options) {
        for (char **e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto &[name, value] : options.environment) {
                // The "=" is part of the comparison, so an option named PATH replaces "PATH=/bin"
                // but leaves "PATHS=x" alone.
                replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
            }
            if (!replaced) {
                env_strings.push_back(entry);
            }
        }
        for (const auto &[name, value] : options.environment) {
            env_strings.push_back(name + "=" + value);
        }
        arg_strings.push_back(program);
        arg_strings.insert(arg_strings.end(), options.arguments.begin(), options.arguments.end());
        for (std::string &s : env_strings) {
            envp.push_back(s.data());
        }
        // execve() finds the end of each list by its null pointer.
        envp.push_back(nullptr);
        for (std::string &s : arg_strings) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
    }
};

} // namespace

// Makes the stream files, then the argument lists, then forks. A failure in this process leaves
// the ending at NotStarted with the reason in problem; a program that cannot be executed shows up
// later as an exit.
bool ChildProcess::start() {
    m_platform = std::make_unique<Platform>();
    Platform &p = *m_platform;
    std::string paths[3];
    int fds[3] = {-1, -1, -1};
    const bool opened = openStreams(m_options.input, paths, fds, m_result.problem);
    // Handed over before the check, so that when only some of the files could be made, Platform
    // still removes those.
    p.in_path = paths[0];
    p.out_path = paths[1];
    p.err_path = paths[2];
    if (!opened) {
        return false;
    }
    ExecArguments exec(m_program, m_options);

    m_started = now();
    // Taken before the fork for the child to compare with getppid(), whose answer changes once the
    // parent has gone.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group: a timeout ends whatever it started too
#if defined(__linux__)
        // Ended with this process however it ends; a parent already gone by now never hears of
        // this child, which then stops before it starts.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
#else
        (void)parent;
#endif
        dup2(fds[0], STDIN_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[2], STDERR_FILENO);
        // Returns only on failure. The program is taken as a path, with no search through PATH.
        execve(m_program.c_str(), exec.argv.data(), exec.envp.data());
        // Standard error is already the capture file, so the caller finds this text in err, with
        // exit status 127.
        const char message[] = "cannot start the program\n";
        (void)!::write(STDERR_FILENO, message, sizeof message - 1);
        _exit(127);
    }
    // The parent needs no descriptors of its own: finish() opens the output files again by path.
    for (int fd : fds) {
        close(fd);
    }
    if (pid < 0) {
        m_result.problem = std::string("cannot start '") + m_program + "': " + std::strerror(errno);
        return false;
    }
    p.pid = pid;
    remember(pid);
    m_running = true;
    return true;
}

// Gives 0 before a start and after a failed one. The pid is not cleared at the end, so an ended
// child still answers its old id.
unsigned long ChildProcess::processId() const {
    return m_platform ? static_cast<unsigned long>(m_platform->pid > 0 ? m_platform->pid : 0) : 0;
}

void endChildrenOnInterrupt() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action {};
    action.sa_handler = endChildren;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted go on after the handler returns instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

int interruption() { return g_interruption; }

// Polls every 2 ms until the child ends, its time limit passes or the caller's wait is over. A
// child not running, whether ended or never started, answers true at once. The time limit is
// enforced only in here, so a caller must keep calling for it to take effect.
bool ChildProcess::wait(int milliseconds) {
    if (!m_running) {
        return true;
    }
    Platform &p = *m_platform;
    // A negative wait counts as 0, which still checks the child once before answering false.
    const double until = now() + (milliseconds < 0 ? 0 : milliseconds) / 1000.0;
    while (true) {
        int status = 0;
        struct rusage usage {};
        // Collects the child if it has ended, together with its resource use; 0 means it is still
        // running.
        const pid_t done = wait4(p.pid, &status, WNOHANG, &usage);
        if (done == p.pid) {
            if (WIFSIGNALED(status)) {
                m_result.ending = ChildResult::Ending::Signalled;
                m_result.signal = WTERMSIG(status);
            } else {
                m_result.ending = ChildResult::Ending::Exited;
                m_result.exit_code = WEXITSTATUS(status);
            }
            // Linux gives ru_maxrss in units of 1024 bytes: 2048 becomes 2097152 bytes.
            m_result.peak_memory = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
            forget(p.pid);
            finish();
            return true;
        }
        const double t = now();
        // Looked at after the check for an ended child, so one that finished by itself just before
        // keeps its own exit status. Time counts from m_started, not from this call.
        if (m_options.timeout_seconds > 0 && t - m_started >= m_options.timeout_seconds) {
            kill(-p.pid, SIGKILL);
            kill(p.pid, SIGKILL);
            // Blocks until the killed child is collected, so that no zombie stays behind and its
            // output is read after its end.
            wait4(p.pid, &status, 0, &usage);
            forget(p.pid);
            m_result.ending = ChildResult::Ending::TimedOut;
            finish();
            return true;
        }
        if (t >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ChildProcess::finish() {
    Platform &p = *m_platform;
    // From here on wait() answers true at once and the destructor no longer signals the pid, which
    // the system may give to another process.
    m_running = false;
    m_result.seconds = now() - m_started;
    m_result.out = readBack(p.out_path, m_options.output_limit, m_options.keep_output_end);
    m_result.err = readBack(p.err_path, m_options.output_limit, false);
}

// Kills and collects a child that is still running, without reading its output; the stream files
// go with m_platform afterwards.
ChildProcess::~ChildProcess() {
    if (m_running) {
        kill(-m_platform->pid, SIGKILL);
        kill(m_platform->pid, SIGKILL);
        int status = 0;
        waitpid(m_platform->pid, &status, 0);
        forget(m_platform->pid);
    }
}

std::string currentExecutable() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink() adds no terminating null, so the length is passed on. A result that fills the
    // buffer may have been cut and gives an empty string, as a failure does.
    return n > 0 && static_cast<std::size_t>(n) < sizeof path ? std::string(path, static_cast<std::size_t>(n))
                                                              : std::string();
}

} // namespace modhost
