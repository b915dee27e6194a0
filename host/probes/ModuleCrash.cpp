#include "probes/ModuleCrash.h"

#include "platform/TemporaryFile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace modhost {

namespace {

int g_crash_status = 1;
int g_abort_status = 1;
CrashNote g_note = nullptr;

// Only what a signal handler may call: no allocation, no stdio.
void say(const char *text) {
#if defined(_WIN32)
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
#else
    (void)!::write(STDERR_FILENO, text, std::strlen(text));
#endif
}

[[noreturn]] void endWith(int status) {
    removeTemporaryFiles(); // no half-written output stays behind
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
    _exit(status);
}

// Says the note once: a crash inside the note ends the process without it.
void note() {
    static volatile int said = 0;
    if (g_note != nullptr && said == 0) {
        said = 1;
        g_note(say);
    }
}

extern "C" void onNotedSignal(int signal) {
#if defined(_WIN32)
    std::fflush(nullptr); // an assertion's message before the note
#endif
    note();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

#if defined(_WIN32)
// msvcrt's fflush, which the modules' C runtime is: its stderr is buffered when it is no console,
// so a failed assertion's message (_assert prints it, then raises SIGABRT) is still in its buffer.
using Flush = int(__cdecl *)(FILE *);
Flush g_crt_flush = nullptr;
#endif

extern "C" void onAbort(int) {
#if defined(_WIN32)
    std::fflush(nullptr);
    if (g_crt_flush != nullptr) {
        g_crt_flush(nullptr);
    }
#endif
    say("modhost: the module ended the process with abort()\n");
    note();
    endWith(g_abort_status);
}

#if defined(_WIN32)
// "0xc0000005" without stdio.
void hex(unsigned long value, char *out) {
    out[0] = '0';
    out[1] = 'x';
    for (int i = 0; i < 8; ++i) {
        out[2 + i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 0xF];
    }
    out[10] = '\0';
}

LONG WINAPI onException(EXCEPTION_POINTERS *info) {
    static const struct {
        DWORD code;
        const char *meaning;
    } kCodes[] = {{EXCEPTION_ACCESS_VIOLATION, "access violation"},
                  {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
                  {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
                  {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
                  {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
                  {EXCEPTION_IN_PAGE_ERROR, "page error"},
                  {0xC0000374u, "heap corruption"},
                  {0xC0000409u, "stack buffer overrun or fail-fast"}};
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    char number[11];
    hex(code, number);
    say("modhost: the module crashed: exception ");
    say(number);
    for (const auto &c : kCodes) {
        if (c.code == code) {
            say(" (");
            say(c.meaning);
            say(")");
        }
    }
    say("\n");
    note();
    endWith(g_crash_status);
}
#else
extern "C" void onCrash(int signal) {
    const char *name = signal == SIGSEGV ? "signal 11 (SIGSEGV, a bad memory access)"
                       : signal == SIGBUS ? "signal 7 (SIGBUS, a bad memory access)"
                       : signal == SIGILL ? "signal 4 (SIGILL, an illegal instruction)"
                                          : "signal 8 (SIGFPE, an arithmetic error)";
    say("modhost: the module crashed: ");
    say(name);
    say("\n");
    note();
    endWith(g_crash_status);
}

// A crash by stack overflow leaves no stack for its handler: it runs on one of its own.
alignas(16) char g_handler_stack[64 * 1024];
#endif

} // namespace

void setCrashNote(CrashNote crash_note) { g_note = crash_note; }

void sayCrashNote() { note(); }

void noteOnCrash() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps its own crash handler: the note follows its report.
    __sanitizer_set_death_callback([] { note(); });
#endif
#if defined(_WIN32)
    std::signal(SIGABRT, onNotedSignal);
#else
    stack_t stack{};
    stack.ss_sp = g_handler_stack;
    stack.ss_size = sizeof g_handler_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction noted {};
    noted.sa_handler = onNotedSignal;
    sigemptyset(&noted.sa_mask);
    noted.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0) {
            sigaction(signal, &noted, nullptr);
        }
    }
#endif
}

void endOnModuleCrash(int crash_status, int abort_status) {
    g_crash_status = crash_status;
    g_abort_status = abort_status;
#if defined(_WIN32)
    SetUnhandledExceptionFilter(onException);
    // abort() writes no message of its own nor calls the system's error reporting: the handler
    // says what happened and ends the process.
    using SetAbortBehavior = unsigned int(__cdecl *)(unsigned int, unsigned int);
    if (HMODULE crt = GetModuleHandleW(L"msvcrt.dll")) {
        g_crt_flush = reinterpret_cast<Flush>(reinterpret_cast<void (*)()>(GetProcAddress(crt, "fflush")));
        if (auto set = reinterpret_cast<SetAbortBehavior>(
                reinterpret_cast<void (*)()>(GetProcAddress(crt, "_set_abort_behavior")))) {
            set(0, 0x1 | 0x2); // _WRITE_ABORT_MSG | _CALL_REPORTFAULT
        }
    }
    std::signal(SIGABRT, onAbort);
#else
    stack_t stack{};
    stack.ss_sp = g_handler_stack;
    stack.ss_size = sizeof g_handler_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction crash {};
    crash.sa_handler = onCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_ONSTACK;
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0) {
            sigaction(signal, &crash, nullptr);
        }
    }
    struct sigaction abort_action {};
    abort_action.sa_handler = onAbort;
    sigemptyset(&abort_action.sa_mask);
    abort_action.sa_flags = SA_ONSTACK;
    sigaction(SIGABRT, &abort_action, nullptr);
#endif
}

} // namespace modhost
