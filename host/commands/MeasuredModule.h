// MeasuredModule: a module as `bench` and `response` measure it: its library loaded, a session
// started with the settings given, and the script's commands (pin values, feeds) run, with the
// trace shown only where the script turns it on.
#ifndef MODHOST_COMMANDS_MEASUREDMODULE_H
#define MODHOST_COMMANDS_MEASUREDMODULE_H

#include "instance/Session.h"
#include "trace/CallTrace.h"
#include "trace/TraceOutput.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace modhost {

class MeasuredModule {
  public:
    // Null, with the exit status in `status` and the message written to `err`, when the library
    // cannot be loaded (3), the session cannot start (3) or the script fails (its status). An
    // empty `script` runs none; "-" reads standard input from `in`.
    static std::unique_ptr<MeasuredModule> open(const std::string &library, const SessionSettings &settings,
                                                const std::string &script, std::istream &in, std::ostream &out,
                                                std::ostream &err, int &status);
    ~MeasuredModule();
    MeasuredModule(const MeasuredModule &) = delete;
    MeasuredModule &operator=(const MeasuredModule &) = delete;

    Session &session() { return *m_session; }
    AudioEngine &engine() { return m_session->engine(); }
    const std::string &name() const { return m_session->module().name; }
    // A sample pin's host index by its name, or -1.
    int32_t samplePin(const std::string &name, bool input) const;
    // Ends the session; answers `status`, unless the module broke a rule of the protocol or the
    // host failed, which are said on `err` and outweigh it.
    int finish(int status, std::ostream &err);

  private:
    MeasuredModule(std::ostream &out) : m_output(m_trace, out, false) {}
    CallTrace m_trace;
    TraceOutput m_output;
    std::unique_ptr<ModuleLibrary> m_library;
    std::unique_ptr<Session> m_session;
    bool m_finished = false;
};

} // namespace modhost

#endif
