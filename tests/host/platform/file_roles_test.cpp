// FileRoles: outputs are refused when they are an input or another output by any spelling.
#include "platform/FileRoles.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

using ::testing::HasSubstr;

const std::string kFolder = TEXTSTASH_TEST_OUTPUT;

std::string made(const std::string &name) {
    const std::string path = kFolder + "/" + name;
    std::ofstream(path) << "x";
    return path;
}

std::string absent(const std::string &name) {
    const std::string path = kFolder + "/" + name;
    std::remove(path.c_str());
    return path;
}

struct Case {
    const char *what;
    std::vector<std::string> inputs;  // all "the input"
    std::vector<std::string> outputs; // named "output 1", "output 2", ...
    std::string refusal;              // of the last output; empty: all accepted
};

void check(const Case &c) {
    SCOPED_TRACE(c.what);
    modhost::FileRoles roles;
    for (const std::string &in : c.inputs) {
        roles.addInput("the input", in);
    }
    for (std::size_t i = 0; i < c.outputs.size(); ++i) {
        const std::string answer = roles.addOutput("output " + std::to_string(i + 1), c.outputs[i]);
        if (i + 1 < c.outputs.size() || c.refusal.empty()) {
            EXPECT_EQ(answer, "") << "output " << i + 1;
        } else {
            EXPECT_THAT(answer, HasSubstr(c.refusal));
        }
    }
}

TEST(FileRoles, AnOutputIsNeverAnInputOrAnotherOutputByAnySpelling) {
    const std::string input = made("roles_input.txt");
    const std::string existing = made("roles_existing.out");
    const std::string fresh = absent("roles_fresh.out");
    const std::string other = absent("roles_other.out");
    std::vector<Case> cases = {
        {"an output of its own", {input}, {fresh}, ""},
        {"two outputs apart", {input}, {fresh, other}, ""},
        {"the input itself",
         {input},
         {input},
         "output 1 '" + input + "' is the input; modhost never writes its inputs"},
        {"the input spelt otherwise", {input}, {kFolder + "/./roles_input.txt"}, "is the input"},
        {"an input that does not exist is no clash", {fresh}, {fresh}, ""},
        {"two outputs, one file that exists",
         {},
         {existing, kFolder + "/./roles_existing.out"},
         "output 2 '" + kFolder + "/./roles_existing.out' is also output 1 being written"},
        {"two outputs, one file not made yet", {}, {fresh, kFolder + "//roles_fresh.out"}, "is also output 1"},
        {"standard output twice", {}, {"-", "-"}, "output 1 and output 2 cannot both go to standard output"},
        {"standard output and a file", {}, {"-", fresh}, ""},
    };
#if !defined(_WIN32)
    const std::string link = absent("roles_link.txt");
    ASSERT_EQ(symlink(input.c_str(), link.c_str()), 0);
    const std::string hard = absent("roles_hard.txt");
    ASSERT_EQ(::link(input.c_str(), hard.c_str()), 0);
    const std::string dangling = absent("roles_dangling.out");
    ASSERT_EQ(symlink("roles_fresh.out", dangling.c_str()), 0);
    cases.push_back({"a link to the input", {input}, {link}, "is the input"});
    cases.push_back({"a hard link to the input", {input}, {hard}, "is the input"});
    cases.push_back({"a link to an output not made yet", {}, {fresh, dangling}, "is also output 1"});
#else
    cases.push_back(
        {"the input with other separators and case", {input}, {kFolder + "\\ROLES_input.txt"}, "is the input"});
    cases.push_back(
        {"two outputs not made yet, other case", {}, {fresh, kFolder + "\\Roles_Fresh.out"}, "is also output 1"});
#endif
    for (const Case &c : cases) {
        check(c);
    }
}

} // namespace
