/*
 * Notes SIGINT in a flag that interrupted() polls; a catcher clears it before installing the
 * handler.
 */
#include "platform/Interrupt.h"

#include <csignal>

namespace modhost {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
using Handler = void (*)(int);
Handler g_previous = SIG_DFL;

extern "C" void noteInterrupt(int) { g_interrupted = 1; }
} // namespace

InterruptCatcher::InterruptCatcher() {
    g_interrupted = 0;
    g_previous = std::signal(SIGINT, noteInterrupt);
}

// SIG_ERR is no handler to reinstall, so the default replaces it.
InterruptCatcher::~InterruptCatcher() { std::signal(SIGINT, g_previous == SIG_ERR ? SIG_DFL : g_previous); }

bool interrupted() { return g_interrupted != 0; }

} // namespace modhost
