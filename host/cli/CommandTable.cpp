#include "cli/CommandTable.h"

#include "commands/ExitStatus.h"

#include <new>
#include <ostream>
#include <string>

namespace modhost {

std::vector<CommandEntry> modhostCommands() {
    return {infoEntry(),
            newEntry(),
            runEntry(),
            sessionsEntry(),
            validateEntry(validate::allChecks()),
            checkEntry(validate::allChecks()),
            fuzzEntry(),
            renderEntry(),
            benchEntry(),
            responseEntry()};
}

bool hostsModuleInProcess(const std::vector<CommandEntry> &table, int argc, const char *const *argv) {
    if (argc < 2) {
        return false;
    }
    const std::string name = argv[1];
    for (const CommandEntry &entry : table) {
        if (name != entry.name) {
            continue;
        }
        if (entry.hosts != HostsModule::WithInProcessOption) {
            return entry.hosts == HostsModule::Yes;
        }
        for (int k = 2; k < argc; ++k) {
            if (std::string(argv[k]) == "--in-process") {
                return true;
            }
        }
    }
    return false;
}

int runCommandTable(const std::string &description, const std::vector<CommandEntry> &table, const Invocation &call) {
    CLI::App app{description, "modhost"};
    app.require_subcommand(1);
    // Paths such as /work/a.sem are paths, also in a Windows build under Wine.
    app.allow_windows_style_options(false);
    std::vector<std::unique_ptr<CommandLine>> lines;
    for (const CommandEntry &entry : table) {
        CLI::App *command = app.add_subcommand(entry.name, entry.summary);
        if (entry.hidden) {
            command->group("");
        }
        lines.push_back(entry.declare(*command));
    }
    try {
        app.parse(call.argc, call.argv);
    } catch (const CLI::ParseError &e) {
        const int code = app.exit(e, call.out, call.err);
        return code == 0 ? kExitOk : kExitUsage;
    }
    try {
        for (const std::unique_ptr<CommandLine> &line : lines) {
            if (line->parsed()) {
                return line->run(call);
            }
        }
    } catch (const std::bad_alloc &) {
        call.err << "modhost: out of memory: modhost could not get the memory it needed and stopped\n";
        return kExitOutOfMemory;
    }
    return kExitUsage; // not reached: one command is required
}

} // namespace modhost
