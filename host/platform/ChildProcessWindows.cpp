// ChildProcess on Windows: CreateProcess with the child's standard streams in files.
#include "platform/ChildProcess.h"

#include "platform/ChildProcessSupport.h"
#include "platform/Paths.h"
#include "platform/TemporaryFile.h"

#include <algorithm>
#include <fstream>
#include <vector>

#define PSAPI_VERSION 2
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>

namespace modhost {

using childprocess::now;
using childprocess::readBack;

struct ChildProcess::Platform {
    PROCESS_INFORMATION process{};
    std::string out_path, err_path, in_path;
    ~Platform() {
        if (process.hProcess != nullptr) {
            CloseHandle(process.hProcess);
        }
        for (const std::string *p : {&out_path, &err_path, &in_path}) {
            if (!p->empty()) {
                DeleteFileW(widePath(*p).c_str());
            }
        }
    }
};

ChildProcess::ChildProcess(std::string program, ChildOptions options)
    : m_program(std::move(program)), m_options(std::move(options)) {}

namespace {

volatile LONG g_interruption = 0;

// The job every child is put in: closed when this process ends, however it ends, which ends the
// children with it.
HANDLE childrenJob() {
    static const HANDLE job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (j != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return j;
    }();
    return job;
}

BOOL WINAPI endChildren(DWORD) {
    if (InterlockedExchange(&g_interruption, 2) != 0) {
        removeTemporaryFiles();
        TerminateProcess(GetCurrentProcess(), 130);
    }
    if (childrenJob() != nullptr) {
        TerminateJobObject(childrenJob(), 130);
    }
    return TRUE; // the run stops and reports itself interrupted
}

std::string temporaryFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, L"mdh", 0, path) == 0) {
        return {};
    }
    return fromWide(path);
}

HANDLE inheritable(const std::string &path, bool write) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(widePath(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &sa, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    std::ofstream(filePath(p.in_path), std::ios::binary) << m_options.input;
    HANDLE in = inheritable(p.in_path, false);
    HANDLE out = inheritable(p.out_path, true);
    HANDLE err = inheritable(p.err_path, true);

    std::string command = quoteArgument(m_program);
    for (const std::string &a : m_options.arguments) {
        command += ' ' + quoteArgument(a);
    }
    // The child's environment: this process's own, with the additions set for the moment of
    // the start.
    std::vector<std::pair<std::string, std::string>> additions = m_options.environment;
    // Under Wine a child's own diagnostics would go to the terminal, past the files that capture
    // its output: they are off unless asked for.
    if (GetEnvironmentVariableA("WINEDEBUG", nullptr, 0) == 0) {
        additions.emplace_back("WINEDEBUG", "-all");
    }
    struct Saved {
        std::wstring name, value;
        bool was_set;
    };
    std::vector<Saved> saved;
    for (const auto &[name, value] : additions) {
        const std::wstring wide_name = widePath(name);
        std::wstring old(32768, L'\0');
        const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), old.data(), static_cast<DWORD>(old.size()));
        const bool was_set = n > 0 && n < old.size();
        old.resize(was_set ? n : 0);
        saved.push_back({wide_name, old, was_set});
        SetEnvironmentVariableW(wide_name.c_str(), widePath(value).c_str());
    }
    // A child inherits this process's error mode. With these bits a child that crashes ends with
    // its exception code at once, instead of waiting behind an error-reporting window until its
    // time limit; this process keeps them too, having no one to show a window to either.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring line = widePath(command);
    line.push_back(L'\0');
    // Started suspended, so that it is in the job before it can start anything of its own.
    const BOOL ok = CreateProcessW(widePath(m_program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &si, &p.process);
    const DWORD error = GetLastError();
    for (const Saved &s : saved) {
        SetEnvironmentVariableW(s.name.c_str(), s.was_set ? s.value.c_str() : nullptr);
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
    if (childrenJob() != nullptr) {
        AssignProcessToJobObject(childrenJob(), p.process.hProcess);
    }
    ResumeThread(p.process.hThread);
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
    m_result.out = readBack(p.out_path, m_options.output_limit, m_options.keep_output_end);
    m_result.err = readBack(p.err_path, m_options.output_limit, false);
}

ChildProcess::~ChildProcess() {
    if (m_running) {
        TerminateProcess(m_platform->process.hProcess, 1);
        WaitForSingleObject(m_platform->process.hProcess, INFINITE);
    }
}

unsigned long ChildProcess::processId() const { return m_platform ? m_platform->process.dwProcessId : 0; }

void endChildrenOnInterrupt() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        childrenJob();
        SetConsoleCtrlHandler(endChildren, TRUE);
    }
}

int interruption() { return static_cast<int>(g_interruption); }

std::string currentExecutable() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return n > 0 && n < path.size() ? fromWide(path.substr(0, n)) : std::string();
}

} // namespace modhost
