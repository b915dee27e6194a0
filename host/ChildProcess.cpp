#include "ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#if defined(_WIN32)
#define PSAPI_VERSION 2
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>
#else
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace modhost {

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string readBack(const std::string &path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string out;
    char buffer[65536];
    while (in && out.size() < limit) {
        in.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, limit - out.size())));
        out.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return out;
}

} // namespace

std::string ChildResult::describe() const {
    char text[160];
    switch (ending) {
    case Ending::Exited: std::snprintf(text, sizeof text, "exit status %d", exit_code); break;
    case Ending::Signalled:
#if defined(_WIN32)
        std::snprintf(text, sizeof text, "signal %d", signal);
#else
        std::snprintf(text, sizeof text, "signal %d (%s)", signal, strsignal(signal));
#endif
        break;
    case Ending::TimedOut: std::snprintf(text, sizeof text, "timed out after %.3g s", seconds); break;
    case Ending::NotStarted: return "not started: " + problem;
    }
    return text;
}

#if defined(_WIN32)

struct ChildProcess::Platform {
    PROCESS_INFORMATION process{};
    std::string out_path, err_path, in_path;
    ~Platform() {
        if (process.hProcess != nullptr) {
            CloseHandle(process.hProcess);
        }
        for (const std::string *p : {&out_path, &err_path, &in_path}) {
            if (!p->empty()) {
                DeleteFileA(p->c_str());
            }
        }
    }
};

namespace {

std::string temporaryFile() {
    char folder[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > sizeof folder || GetTempFileNameA(folder, "mdh", 0, path) == 0) {
        return {};
    }
    return path;
}

HANDLE inheritable(const std::string &path, bool write) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One argument as the C runtime's command-line parser reads it back.
std::string quoteArgument(const std::string &a) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) {
        return a;
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

} // namespace

bool ChildProcess::start() {
    m_platform = std::make_unique<Platform>();
    Platform &p = *m_platform;
    p.out_path = temporaryFile();
    p.err_path = temporaryFile();
    p.in_path = temporaryFile();
    if (p.out_path.empty() || p.err_path.empty() || p.in_path.empty()) {
        m_result.problem = "cannot make temporary files";
        return false;
    }
    std::ofstream(p.in_path, std::ios::binary) << m_options.input;
    HANDLE in = inheritable(p.in_path, false);
    HANDLE out = inheritable(p.out_path, true);
    HANDLE err = inheritable(p.err_path, true);

    std::string command = quoteArgument(m_program);
    for (const std::string &a : m_options.arguments) {
        command += ' ' + quoteArgument(a);
    }
    // The child's environment: this process's own, with the additions set for the moment of
    // the start.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const auto &[name, value] : m_options.environment) {
        char old[32768];
        const DWORD n = GetEnvironmentVariableA(name.c_str(), old, sizeof old);
        saved.emplace_back(name, n > 0 && n < sizeof old ? std::string(old, n) : std::string("\x01"));
        SetEnvironmentVariableA(name.c_str(), value.c_str());
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    const BOOL ok = CreateProcessA(m_program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &si, &p.process);
    const DWORD error = GetLastError();
    for (const auto &[name, value] : saved) {
        SetEnvironmentVariableA(name.c_str(), value == "\x01" ? nullptr : value.c_str());
    }
    for (HANDLE h : {in, out, err}) {
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
    if (!ok) {
        p.process = PROCESS_INFORMATION{};
        m_result.problem = "cannot start '" + m_program + "' (error " + std::to_string(error) + ")";
        return false;
    }
    CloseHandle(p.process.hThread);
    m_started = now();
    m_running = true;
    return true;
}

bool ChildProcess::wait(int milliseconds) {
    if (!m_running) {
        return true;
    }
    Platform &p = *m_platform;
    const double limit = m_options.timeout_seconds;
    DWORD slice = static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds);
    if (limit > 0) {
        const double left = m_started + limit - now();
        slice = left <= 0 ? 0 : std::min<DWORD>(slice, static_cast<DWORD>(left * 1000) + 1);
    }
    if (WaitForSingleObject(p.process.hProcess, slice) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(p.process.hProcess, &code);
        m_result.ending = ChildResult::Ending::Exited;
        m_result.exit_code = static_cast<int>(code);
        finish();
        return true;
    }
    if (limit > 0 && now() - m_started >= limit) {
        TerminateProcess(p.process.hProcess, 1);
        WaitForSingleObject(p.process.hProcess, INFINITE);
        m_result.ending = ChildResult::Ending::TimedOut;
        finish();
        return true;
    }
    return false;
}

void ChildProcess::finish() {
    Platform &p = *m_platform;
    m_running = false;
    m_result.seconds = now() - m_started;
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(p.process.hProcess, &counters, sizeof counters)) {
        m_result.peak_memory = counters.PeakWorkingSetSize;
    }
    m_result.out = readBack(p.out_path, m_options.output_limit);
    m_result.err = readBack(p.err_path, m_options.output_limit);
}

ChildProcess::~ChildProcess() {
    if (m_running) {
        TerminateProcess(m_platform->process.hProcess, 1);
        WaitForSingleObject(m_platform->process.hProcess, INFINITE);
    }
}

std::string currentExecutable() {
    char path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

#else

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

namespace {

// A new empty file, open for reading and writing, or -1.
int temporaryFile(std::string &path) {
    const char *folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/modhost-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
        path = name.data();
    }
    return fd;
}

} // namespace

bool ChildProcess::start() {
    m_platform = std::make_unique<Platform>();
    Platform &p = *m_platform;
    const int in = temporaryFile(p.in_path);
    const int out = temporaryFile(p.out_path);
    const int err = temporaryFile(p.err_path);
    if (in < 0 || out < 0 || err < 0) {
        m_result.problem = std::string("cannot make temporary files: ") + std::strerror(errno);
        for (int fd : {in, out, err}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return false;
    }
    std::size_t written = 0;
    while (written < m_options.input.size()) {
        const ssize_t n = ::write(in, m_options.input.data() + written, m_options.input.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    lseek(in, 0, SEEK_SET);

    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> env_strings;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto &[name, value] : m_options.environment) {
            replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            env_strings.push_back(entry);
        }
    }
    for (const auto &[name, value] : m_options.environment) {
        env_strings.push_back(name + "=" + value);
    }
    std::vector<char *> envp;
    for (std::string &s : env_strings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings{m_program};
    arg_strings.insert(arg_strings.end(), m_options.arguments.begin(), m_options.arguments.end());
    std::vector<char *> argv;
    for (std::string &s : arg_strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    m_started = now();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group: a timeout ends whatever it started too
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execve(m_program.c_str(), argv.data(), envp.data());
        const char message[] = "cannot start the program\n";
        (void)!::write(STDERR_FILENO, message, sizeof message - 1);
        _exit(127);
    }
    close(in);
    close(out);
    close(err);
    if (pid < 0) {
        m_result.problem = std::string("cannot start '") + m_program + "': " + std::strerror(errno);
        return false;
    }
    p.pid = pid;
    m_running = true;
    return true;
}

bool ChildProcess::wait(int milliseconds) {
    if (!m_running) {
        return true;
    }
    Platform &p = *m_platform;
    const double until = now() + (milliseconds < 0 ? 0 : milliseconds) / 1000.0;
    while (true) {
        int status = 0;
        struct rusage usage {};
        const pid_t done = wait4(p.pid, &status, WNOHANG, &usage);
        if (done == p.pid) {
            if (WIFSIGNALED(status)) {
                m_result.ending = ChildResult::Ending::Signalled;
                m_result.signal = WTERMSIG(status);
            } else {
                m_result.ending = ChildResult::Ending::Exited;
                m_result.exit_code = WEXITSTATUS(status);
            }
            m_result.peak_memory = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
            finish();
            return true;
        }
        const double t = now();
        if (m_options.timeout_seconds > 0 && t - m_started >= m_options.timeout_seconds) {
            kill(-p.pid, SIGKILL);
            kill(p.pid, SIGKILL);
            wait4(p.pid, &status, 0, &usage);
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
    m_running = false;
    m_result.seconds = now() - m_started;
    m_result.out = readBack(p.out_path, m_options.output_limit);
    m_result.err = readBack(p.err_path, m_options.output_limit);
}

ChildProcess::~ChildProcess() {
    if (m_running) {
        kill(-m_platform->pid, SIGKILL);
        kill(m_platform->pid, SIGKILL);
        int status = 0;
        waitpid(m_platform->pid, &status, 0);
    }
}

std::string currentExecutable() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 && static_cast<std::size_t>(n) < sizeof path ? std::string(path, static_cast<std::size_t>(n))
                                                              : std::string();
}

#endif

ChildProcess::ChildProcess(std::string program, ChildOptions options)
    : m_program(std::move(program)), m_options(std::move(options)) {}

ChildResult runChild(const std::string &program, ChildOptions options) {
    ChildProcess child(program, std::move(options));
    if (!child.start()) {
        return child.result();
    }
    while (!child.wait(1000)) {
    }
    return child.result();
}

} // namespace modhost
