// Loading module libraries for real with the platform's loader, and refusing what is not one.
#include "library/ModuleLibrary.h"

#include <gmock/gmock.h>

#include <fstream>

using ::testing::HasSubstr;

namespace {

// Opens real files through ModuleLibrary::open and checks both outcomes: the module list with the
// calls it took, and the message of a LoadError. This helper turns an opening into text, giving
// "(loaded)" on success so that an accepted bad file fails the comparisons below.
std::string loadError(const std::string &path) {
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    try {
        modhost::ModuleLibrary::open(path, trace);
    } catch (const modhost::LoadError &e) {
        return e.what();
    }
    return "(loaded)";
}

TEST(Loader, OpensTheModuleLibraryAndListsItsOneModule) {
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    auto library = modhost::ModuleLibrary::open(TEXTSTASH_SEM, trace);
    const auto modules = library->modules();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].name, "zr_TextStash");
    EXPECT_EQ(modules[0].id, "zr_TextStash");
    EXPECT_EQ(modules[0].about, "zr_TextStash");
    EXPECT_EQ(modules[0].word_a, 512);
    EXPECT_EQ(modules[0].word_b, 256);
    EXPECT_EQ(modules[0].common_word, 2230);
    // Listing asks for index after index until the library answers false, so one module costs two
    // recorded calls.
    ASSERT_EQ(trace.records().size(), 2u); // index 0 answers true, index 1 false
    EXPECT_EQ(trace.records()[1].result, 0);
}

TEST(Loader, ReportsEachKindOfBadLibraryWithTheLoadersOwnWords) {
    const std::string junk = std::string(TEXTSTASH_TEST_OUTPUT) + "/junk.sem";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is opened below.
    std::ofstream(junk, std::ios::binary) << "this is not a library\n";

    const std::string missing = loadError(std::string(TEXTSTASH_TEST_OUTPUT) + "/no-such-file.sem");
    EXPECT_THAT(missing, HasSubstr("cannot load library"));
    EXPECT_THAT(missing, HasSubstr("no-such-file.sem': "));
    // The separator is three characters long, so this asks for at least two characters of reason
    // behind it.
    EXPECT_GT(missing.size(), missing.find("': ") + 4); // the loader said why

    const std::string not_library = loadError(junk);
    EXPECT_THAT(not_library, HasSubstr("cannot load library '" + junk + "': "));

    EXPECT_THAT(loadError(TEXTSTASH_NOT_A_MODULE),
                HasSubstr("is not a module library: it does not export getModuleProperties"));
    EXPECT_THAT(loadError(TEXTSTASH_HALF_MODULE), HasSubstr("is not a module library: it does not export makeModule"));
}

} // namespace
