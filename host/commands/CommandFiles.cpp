/*
 * Refuses a command's file arguments that clash or cannot be written, and delivers its report. The
 * check registers the inputs first, so that each output is compared with them and with the outputs
 * before it. Only when no clash is left are the output paths probed. The two report functions
 * split on the same "-" test, which keeps table and document on different streams.
 */
#include "commands/CommandFiles.h"

#include "commands/ExitStatus.h"
#include "platform/AtomicFile.h"
#include "platform/FileRoles.h"
#include "platform/TemporaryFile.h"

#include <ostream>

namespace modhost {

FilesProblem checkCommandFiles(const std::vector<CommandFile> &inputs, const std::vector<CommandFile> &outputs) {
    FileRoles roles;
    for (const CommandFile &f : inputs) {
        if (!f.path.empty()) {
            roles.addInput(f.what, f.path);
        }
    }
    for (const CommandFile &f : outputs) {
        if (f.path.empty()) {
            continue;
        }
        if (f.path == "-" && !f.standard_output) {
            return {kExitUsage, std::string(f.what) +
                                    " is written to a file, not to standard output: give its name for "
                                    "'-' (./- for a file named -)"};
        }
        if (std::string clash = roles.addOutput(f.what, f.path); !clash.empty()) {
            return {kExitUsage, clash};
        }
    }
    // A separate pass, so that a clash in a later output is reported ahead of an unwritable
    // earlier one. A "-" that gets here means standard output and has no folder to probe.
    for (const CommandFile &f : outputs) {
        if (f.path.empty() || f.path == "-") {
            continue;
        }
        if (std::string problem = outputProblem(f.path); !problem.empty()) {
            return {kExitOutput, "cannot write '" + f.path + "': " + problem};
        }
    }
    return {};
}

std::ostream &tableStream(const std::string &report_file, std::ostream &out, std::ostream &err) {
    return report_file == "-" ? err : out;
}

bool writeReport(const std::string &report_file, const std::string &document, std::ostream &out, std::string &problem) {
    if (report_file != "-") {
        return writeFileAtomically(report_file, document, problem);
    }
    out << document;
    // Buffered text can still fail to go out; the flush makes the test below cover it.
    out.flush();
    if (!out) {
        problem = "cannot write the report to standard output";
        return false;
    }
    return true;
}

} // namespace modhost
