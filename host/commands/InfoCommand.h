// `modhost info LIB`: the modules of a library, their words and their pins.
#ifndef MODHOST_COMMANDS_INFOCOMMAND_H
#define MODHOST_COMMANDS_INFOCOMMAND_H

#include <iosfwd>
#include <string>

namespace modhost {

// Lists the library's modules on `out`; returns an exit status.
struct InfoOptions {
    std::string library;
};

int info(const InfoOptions &o, std::ostream &out, std::ostream &err);

} // namespace modhost

#endif
