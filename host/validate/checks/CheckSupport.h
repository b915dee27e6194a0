// What the checks share: a loaded library whose calls stream into a short tail (shown with a
// failure), sessions made on it, and the outcomes built from what the host saw.
#ifndef MODHOST_VALIDATE_CHECKS_CHECKSUPPORT_H
#define MODHOST_VALIDATE_CHECKS_CHECKSUPPORT_H

#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "trace/CallTrace.h"
#include "validate/checks/Checks.h"

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>

namespace modhost::validate {

// Drives a started session through what a host does most: a few blocks, and every pin the host
// holds set to values of its type (floats to 1 then 0, integers to 1 then 0, texts to "ab").
void exercise(Session &session);

class Probe {
  public:
    // Loads the library; a library that cannot be loaded throws LoadError.
    explicit Probe(const CheckContext &context);
    ~Probe();

    CallTrace &trace() { return m_trace; }
    // Stops or resumes keeping the tail: keeping it allocates, which a check that counts the
    // module's allocations must not see.
    void keepTail(bool on) { m_keep_tail = on; }
    ModuleLibrary &library() { return *m_library; }
    int32_t module() const { return m_module; }
    // A session on the context's module, started (both instances made, opened, started).
    std::unique_ptr<Session> startSession(SessionSettings settings = {});

    Outcome pass() const { return {}; }
    Outcome fail(const std::string &details) const;
    Outcome skip(const std::string &reason) const;
    Outcome warn(const std::string &details) const;
    // Failed when either instance of the session broke one of `rules` (all rules when empty).
    Outcome faultsOf(const Session &session, std::initializer_list<const char *> rules = {}) const;
    // The first broken rule among `rules`, as details, or "".
    static std::string firstFault(const Session &session, std::initializer_list<const char *> rules);

  private:
    // The crash note (probes/ModuleCrash) of the probe that lives: the settings last sent to the
    // audio side, the tail and the calls that had not returned.
    static void crashNote(void (*say)(const char *text));

    CallTrace m_trace;
    std::deque<std::string> m_tail;
    // "block size 1024, sample rate 44100", written as the calls come, read by the crash note.
    char m_settings[96] = "block size 1024, sample rate 44100 (nothing sent yet)";
    int32_t m_block_size = 1024;
    float m_sample_rate = 44100.0f;
    bool m_keep_tail = true;
    std::unique_ptr<ModuleLibrary> m_library;
    int32_t m_module;
};

} // namespace modhost::validate

#endif
