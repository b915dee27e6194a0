/*
 * Brings a module to the state in which it can be measured, and ends its session once. Opening
 * goes through script file, library, session and script commands, and the first failure stops it
 * with a message and a status. The caller is expected to call finish for the final status; the
 * destructor only ends a session that was left open, and reports nothing.
 */
#include "commands/MeasuredModule.h"

#include "commands/ExitStatus.h"
#include "commands/FileSignal.h"
#include "commands/RunCommand.h"
#include "script/Script.h"
#include "script/StreamLineSource.h"
#include "trace/TraceFormat.h"

#include <ostream>

namespace modhost {

std::unique_ptr<MeasuredModule> MeasuredModule::open(const std::string &library, const SessionSettings &settings,
                                                     const std::string &script, std::istream &in, std::ostream &out,
                                                     std::ostream &err, int &status) {
    auto fail = [&](int s, const std::string &problem) {
        err << "modhost: " << displayText(problem) << '\n';
        status = s;
        return nullptr;
    };
    std::string problem;
    std::unique_ptr<LineSource> lines;
    // Opened ahead of the library, so that an unreadable script is refused before any module code
    // is loaded.
    if (!script.empty()) {
        lines = openScript(script, in, problem);
        if (!lines) {
            return fail(kExitUsage, problem);
        }
    }
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<MeasuredModule> m(new MeasuredModule(out));
    m->m_library = ModuleLibrary::tryOpen(library, m->m_trace, problem);
    if (!m->m_library) {
        return fail(kExitLoad, problem);
    }
    m->m_session = std::make_unique<Session>(*m->m_library, m->m_trace, settings);
    try {
        m->m_session->start();
    } catch (const SessionError &e) {
        return fail(kExitLoad, e.what());
    }
    status = kExitOk;
    if (lines) {
        Script commands(*m->m_session, out, err, [&](bool on) { m->m_output.show(on); });
        commands.setFileSignalMaker(makeFileSignal);
        status = commands.run(*lines, script);
    }
    if (status != kExitOk) {
        // Ending the session may replace the script's status with a weightier one. It also sets
        // m_finished, so the destructor does not end the session again.
        status = m->finish(status, err);
        return nullptr;
    }
    // What follows measures; it asks for no `show` or `expect` figures.
    m->engine().setMeasuring(false);
    return m;
}

MeasuredModule::~MeasuredModule() {
    if (!m_finished && m_session) {
        m_session->finish();
    }
}

// Both name and direction must match, so an input and an output may share a name. The first match
// wins.
int32_t MeasuredModule::samplePin(const std::string &name, bool input) const {
    for (const AudioPin &p : m_session->engine().pins()) {
        if (p.sample() && p.input() == input && p.host_pin >= 0 && p.description.name == name) {
            return p.host_pin;
        }
    }
    return -1;
}

int MeasuredModule::finish(int status, std::ostream &err) {
    if (!m_finished) {
        // Set before the session ends, so that neither a second call nor the destructor ends it
        // twice.
        m_finished = true;
        m_session->finish();
        status = sessionStatus(*m_session, status, err);
    }
    // The output is finished whatever the status, but its problem is reported only if nothing else
    // went wrong.
    if (!m_output.finish() && status == kExitOk) {
        err << "modhost: " << displayText(m_output.problem()) << '\n';
        status = kExitOutput;
    }
    return status;
}

} // namespace modhost
