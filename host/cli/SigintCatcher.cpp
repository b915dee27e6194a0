#include "cli/SigintCatcher.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace modhost {

namespace {

// Set by the SIGINT handler while a prompt waits; a signal handler can reach nothing else.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int) { g_interrupted = 1; }

} // namespace

SigintCatcher::SigintCatcher(Delivery delivery) {
    g_interrupted = 0;
#if defined(_WIN32)
    (void)delivery;
    m_previous = std::signal(SIGINT, onInterrupt);
#else
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &m_previous);
    if (delivery == Delivery::OnlyWhileWaiting) {
        sigset_t sigint;
        sigemptyset(&sigint);
        sigaddset(&sigint, SIGINT);
        m_blocked = pthread_sigmask(SIG_BLOCK, &sigint, &m_previous_mask) == 0;
    }
#endif
}

SigintCatcher::~SigintCatcher() {
#if defined(_WIN32)
    std::signal(SIGINT, m_previous);
#else
    if (m_blocked) {
        // A Ctrl-C still pending reaches onInterrupt here, not the handling put back next.
        pthread_sigmask(SIG_SETMASK, &m_previous_mask, nullptr);
    }
    sigaction(SIGINT, &m_previous, nullptr);
#endif
}

bool SigintCatcher::caught() { return g_interrupted != 0; }

} // namespace modhost
