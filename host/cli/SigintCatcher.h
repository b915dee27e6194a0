// SigintCatcher: Ctrl-C (SIGINT) caught around a prompt's wait for a line.
#ifndef MODHOST_SIGINTCATCHER_H
#define MODHOST_SIGINTCATCHER_H

#include <csignal>

namespace modhost {

// Catches SIGINT for as long as it lives and puts the previous handling back afterwards. On POSIX
// the handler is installed without SA_RESTART, so that the blocked read of the terminal returns
// (EINTR) instead of going on waiting.
//
// With Delivery::OnlyWhileWaiting (POSIX) SIGINT is also blocked for the catcher's life: it stays
// pending until the reader waits for a key with pselect, which lets it in and returns at once. A
// Ctrl-C that comes between the prompt's showing and the wait is then not lost to a read that has
// not started yet.
class SigintCatcher {
  public:
    enum class Delivery { Anytime, OnlyWhileWaiting };

    explicit SigintCatcher(Delivery delivery = Delivery::Anytime);
    ~SigintCatcher();
    SigintCatcher(const SigintCatcher &) = delete;
    SigintCatcher &operator=(const SigintCatcher &) = delete;

    // Whether SIGINT came since the catcher was made.
    static bool caught();

  private:
#if defined(_WIN32)
    void (*m_previous)(int);
#else
    struct sigaction m_previous {};
    sigset_t m_previous_mask{};
    bool m_blocked = false;
#endif
};

} // namespace modhost

#endif
