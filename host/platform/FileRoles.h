// FileRoles: the files one command reads and the files it writes, compared by what they are
// rather than by how they are spelt. An output that is one of the inputs (through a link, a hard
// link or another spelling) would destroy it; two outputs that are one file would leave it
// neither. Every command that writes files names them here before it creates any.
#ifndef MODHOST_FILEROLES_H
#define MODHOST_FILEROLES_H

#include "platform/FileIdentity.h"

#include <optional>
#include <string>
#include <vector>

namespace modhost {

class FileRoles {
  public:
    // A file the command reads; `what` names it for messages ("the module library"). An input
    // that does not exist is left out: it cannot be written over.
    void addInput(const std::string &what, const std::string &path);
    // Standard input, when it is a file.
    void addStandardInput(const std::string &what);
    // A file the command will write ("-": standard output). Answers what is wrong with it, or an
    // empty text: an output may be neither an input nor an output named before it.
    std::string addOutput(const std::string &what, const std::string &path);

  private:
    // Where a path leads: the file itself when it exists, else the folder it would be made in and
    // the name it would have there.
    struct Place {
        std::optional<FileIdentity> file;
        std::optional<FileIdentity> folder;
        std::string name;
        bool sameAs(const Place &other) const;
    };
    struct Role {
        std::string what, path;
        Place place;
    };
    static Place placeOf(const std::string &path);

    std::vector<Role> m_inputs, m_outputs;
    std::string m_standard_output; // what goes there, if anything
};

} // namespace modhost

#endif
