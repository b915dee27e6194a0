// CommandFiles: the files a command reads and writes, checked before it runs anything. An output
// may be none of the inputs nor another output, by any name or link (platform/FileRoles), and its
// folder must take a new file (platform/TemporaryFile); each refusal has the status that says what
// it was. An output given as "-" goes to standard output where the command can send it there, and
// is refused elsewhere.
#ifndef MODHOST_COMMANDS_COMMANDFILES_H
#define MODHOST_COMMANDS_COMMANDFILES_H

#include <iosfwd>
#include <string>
#include <vector>

namespace modhost {

struct CommandFile {
    const char *what;        // "the plot", for messages
    const std::string &path; // empty: not given
    // An output that "-" sends to standard output; elsewhere "-" is refused, never taken as a
    // file of that name (./- names one).
    bool standard_output = false;
};

struct FilesProblem {
    int status = 0; // 0: none; kExitUsage a clash of files, kExitOutput an output that cannot be made
    std::string message;
};

FilesProblem checkCommandFiles(const std::vector<CommandFile> &inputs, const std::vector<CommandFile> &outputs);

// A report that may go to standard output ("-"): the stream for the command's table, standard
// error when the report has standard output to itself.
std::ostream &tableStream(const std::string &report_file, std::ostream &out, std::ostream &err);
// Writes the report: on `out` for "-", else into `report_file` replaced whole. Answers false, with
// the problem, when it cannot be written.
bool writeReport(const std::string &report_file, const std::string &document, std::ostream &out, std::string &problem);

} // namespace modhost

#endif
