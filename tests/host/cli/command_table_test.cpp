// The table of commands: what `modhost --help` lists is what modhost runs, the children it starts
// stay out of the list, and a command it does not know is a usage error.
#include "cli/CommandTable.h"
#include "commands/ExitStatus.h"
#include "modhost_in_process.h"

#include <gmock/gmock.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::runModhost;

// The command names `modhost --help` lists under "Subcommands:", each the first word of its line.
std::vector<std::string> listedCommands(const std::string &help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    std::string line;
    bool in_list = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Subcommands:", 0) == 0) {
            in_list = true;
        } else if (in_list && line.size() > 2 && line[0] == ' ' && line[2] != ' ') {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (in_list && line.empty()) {
            in_list = false;
        }
    }
    return names;
}

TEST(CommandTable, EveryRowIsListedUnlessHiddenAndEveryListedCommandRunsItsOwnHelp) {
    const std::vector<modhost::CommandEntry> table = modhost::modhostCommands();
    const testing_support::ModhostOutcome help = runModhost({"--help"});
    ASSERT_EQ(help.status, modhost::kExitOk) << help.err;
    const std::vector<std::string> listed = listedCommands(help.out);

    std::set<std::string> names;
    std::vector<std::string> shown;
    for (const modhost::CommandEntry &entry : table) {
        EXPECT_TRUE(names.insert(entry.name).second) << "two rows named " << entry.name;
        if (!entry.hidden) {
            shown.push_back(entry.name);
        }
        // Hidden or not, each command answers its own --help, headed by its own usage line.
        const testing_support::ModhostOutcome own = runModhost({entry.name, "--help"});
        EXPECT_EQ(own.status, modhost::kExitOk) << entry.name << ": " << own.err;
        EXPECT_THAT(own.out, HasSubstr(std::string("Usage: modhost ") + entry.name)) << entry.name;
    }
    EXPECT_EQ(listed, shown);
    for (const char *child : {"__sessions", "__check"}) {
        EXPECT_TRUE(names.count(child)) << child << " is not in the table";
        EXPECT_THAT(help.out, Not(HasSubstr(child)));
    }
}

TEST(CommandTable, NoCommandOrAnUnknownOneIsAUsageError) {
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{{}, {"bogus"}, {"Run"}}) {
        const testing_support::ModhostOutcome r = runModhost(args);
        EXPECT_EQ(r.status, modhost::kExitUsage) << (args.empty() ? "(none)" : args[0]);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(CommandTable, OnlyTheCommandGivenRuns) {
    // A table whose rows say which ran: the one named runs, once, and answers the status.
    std::vector<std::string> ran;
    class Recorded : public modhost::CommandLine {
      public:
        Recorded(CLI::App &command, std::vector<std::string> &ran, int status)
            : CommandLine(command), m_ran(ran), m_status(status) {}
        int run(const modhost::Invocation &) override {
            m_ran.push_back(m_command.get_name());
            return m_status;
        }

      private:
        std::vector<std::string> &m_ran;
        int m_status;
    };
    std::vector<modhost::CommandEntry> table;
    int status = 40;
    for (const char *name : {"first", "second", "__third"}) {
        table.push_back({name, "", name[0] == '_', [&ran, status](CLI::App &command) {
                             return std::make_unique<Recorded>(command, ran, status);
                         }});
        ++status;
    }
    std::istringstream in;
    std::ostringstream out, err;
    const char *argv[] = {"modhost", "second"};
    EXPECT_EQ(modhost::runCommandTable("test", table, {2, argv, in, out, err, false}), 41);
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    const char *hidden[] = {"modhost", "__third"};
    EXPECT_EQ(modhost::runCommandTable("test", table, {2, hidden, in, out, err, false}), 42);
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "__third"}));
}

} // namespace

namespace {

// Which command lines host the module in modhost's own process (and so install the handler that
// gives a module's crash its status): validate only with --in-process; the commands whose modules
// run in children, or that load none, never.
TEST(CommandTable, TheCommandsThatHostAModuleInProcess) {
    const std::vector<modhost::CommandEntry> table = modhost::modhostCommands();
    const struct {
        std::vector<const char *> argv;
        bool hosts;
    } cases[] = {
        {{"modhost", "run", "a.sem"}, true},
        {{"modhost", "bench", "a.sem"}, true},
        {{"modhost", "response", "a.sem"}, true},
        {{"modhost", "render", "a.sem"}, true},
        {{"modhost", "validate", "a.sem"}, false},
        {{"modhost", "validate", "a.sem", "--in-process"}, true},
        {{"modhost", "fuzz", "a.sem", "--in-process"}, false},
        {{"modhost", "new", "x", "dir"}, false},
        {{"modhost", "--help"}, false},
        {{"modhost"}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(modhost::hostsModuleInProcess(table, static_cast<int>(c.argv.size()), c.argv.data()), c.hosts)
            << (c.argv.size() > 1 ? c.argv[1] : "(no command)") << " " << c.argv.size();
    }
}

} // namespace
