// Interrupt: a person's Ctrl-C while a session command runs. It is noted, never acted on inside
// the signal handler: a long command stops between two calls into the module, the session ends,
// and both instances are closed as at `quit`. (At the prompt itself Ctrl-C only drops the line.)
#ifndef MODHOST_INTERRUPT_H
#define MODHOST_INTERRUPT_H

namespace modhost {

// While one lives, SIGINT is noted instead of ending the process.
class InterruptCatcher {
  public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher &) = delete;
    InterruptCatcher &operator=(const InterruptCatcher &) = delete;
};

// Whether Ctrl-C came since the catcher was made.
bool interrupted();

} // namespace modhost

#endif
