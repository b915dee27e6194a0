// `modhost new NAME DIR`: a new module project, from the template built into modhost.
#ifndef MODHOST_COMMANDS_NEWCOMMAND_H
#define MODHOST_COMMANDS_NEWCOMMAND_H

#include <iosfwd>
#include <string>

namespace modhost {

// Writes the project of module NAME into DIR, which is created, or must be empty: a folder that
// holds anything is refused and no file is ever overwritten. Names the files written on `out`;
// returns an exit status.
struct NewOptions {
    std::string name; // the module's
    std::string dir;  // the project's folder
};

int newModule(const NewOptions &o, std::ostream &out, std::ostream &err);

} // namespace modhost

#endif
