#include "cli/ModhostCli.h"

#include "cli/CommandTable.h"

namespace modhost {

int modhostMain(int argc, const char *const *argv, std::istream &in, std::ostream &out, std::ostream &err,
                bool interactive) {
    return runCommandTable("modhost: a headless host for audio-host module libraries (.sem)", modhostCommands(),
                           {argc, argv, in, out, err, interactive});
}

bool modhostHostsModule(int argc, const char *const *argv) {
    return hostsModuleInProcess(modhostCommands(), argc, argv);
}

} // namespace modhost
