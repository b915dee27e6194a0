// The validator's reporters: text for people, JSON for scripts, JUnit XML for CI servers, each over
// the same results, and each written so that no text a module produced can break its format.
#include "harness/Report.h"
#include "validate_xml.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using modhost::harness::Outcome;
using modhost::harness::printable;
using modhost::harness::ReportEntry;
using modhost::harness::Reporter;
using modhost::harness::ReportHeader;
using modhost::harness::ReportSummary;
using modhost::harness::Status;
using ::testing::HasSubstr;
using ::testing::Not;
using validate_test::parseXml;
using validate_test::XmlElement;
using validate_test::XmlError;

namespace {

// Builds one result under the module name that header() uses too. The seed, index, found_ms and
// replay fields keep their defaults, and tests that look at those set them afterwards.
ReportEntry entry(const std::string &name, Status status, std::string details = {}, std::vector<std::string> tail = {},
                  int64_t ms = 3) {
    ReportEntry e;
    e.module = "zr_TextStash";
    e.name = name;
    e.outcome.status = status;
    e.outcome.details = std::move(details);
    e.outcome.trace_tail = std::move(tail);
    e.duration_ms = ms;
    return e;
}

// Fixed values, so that the tests can spell out whole reports. name_width is the width to which
// the text report pads names; 16 fits all but one of the names in everyStatus().
ReportHeader header() {
    ReportHeader h;
    h.library = "build/zr_TextStash.sem";
    h.module = 0;
    h.module_name = "zr_TextStash";
    h.seed = 42;
    h.jobs = 8;
    h.name_width = 16;
    h.modhost_version = "1.2.3";
    h.started = "2026-12-19T03:31:18Z";
    return h;
}

// One of every status, in running order.
std::vector<ReportEntry> everyStatus() {
    // The order matters: the JSON and JUnit tests hold tables of expected values matched to these
    // entries by index, so a new or moved entry needs the same change there. The durations count
    // too: 3 + 12 + 40 + 30001 + 0 + 151 = 30207 ms is the total the JUnit test expects.
    return {entry("records.audio", Status::Passed),
            entry("records.gui", Status::Failed, "the record's magic must be 0x5345504D\nexpected 0x5345504D, saw 0",
                  {"host -> library makeModule(0, 2) => 0x1234"}, 12),
            entry("pins.stable", Status::Crashed, "the child ended by signal 11 (Segmentation fault)", {}, 40),
            entry("lifecycle.cycles", Status::TimedOut, "the child timed out after 30 s and was ended", {}, 30001),
            entry("process.no-alloc", Status::Skipped, "counts allocations on Linux only", {}, 0),
            entry("library.scan-time", Status::Warning, "the scan took 150 ms; a host expects under 100 ms", {}, 151)};
}

// Takes a reporter through its whole life: begin once, add for each result in order, then end. out
// must be the stream the reporter was made with, and it is read only after end, when the summary
// or closing part has been written. The run is said to have taken 1.5 s without interruption.
std::string report(std::unique_ptr<Reporter> reporter, std::ostringstream &out, const ReportHeader &h,
                   const std::vector<ReportEntry> &entries) {
    reporter->begin(h);
    for (const ReportEntry &e : entries) {
        reporter->add(e);
    }
    reporter->end(ReportSummary{1.5, false});
    return out.str();
}

// The stream is local to each call, so no report sees the output of another. The same holds for
// the JSON and JUnit helpers below.
std::string textReport(const std::vector<ReportEntry> &entries, bool only_failed = false,
                       const ReportHeader &h = header()) {
    std::ostringstream out;
    return report(modhost::harness::makeTextReporter(out, only_failed), out, h, entries);
}
std::string jsonReport(const std::vector<ReportEntry> &entries, const ReportHeader &h = header()) {
    std::ostringstream out;
    return report(modhost::harness::makeJsonReporter(out), out, h, entries);
}
std::string junitReport(const std::vector<ReportEntry> &entries, const ReportHeader &h = header()) {
    std::ostringstream out;
    return report(modhost::harness::makeJunitReporter(out), out, h, entries);
}

// A literal with its NUL bytes.
template <std::size_t N> std::string bytes(const char (&text)[N]) { return std::string(text, N - 1); }

// Names and details no format may choke on: markup, quotes, control bytes, terminal escapes,
// bytes that are no UTF-8, a CDATA end, non-ASCII text.
const std::string kHostileName = "we<ird>&\"name'\x01\x1b[31m\xff]]>";
// Built with bytes() because the text has a NUL in the middle, at which a string made from a plain
// char pointer would end, losing all the invalid UTF-8 and the CDATA end after it.
const std::string kHostileDetails = bytes("expected <a> & \"b\", saw 'c'\n\tline two\r\0\x07 "
                                          "\xc3\xa9\xe2\x82\xac \xf0\x9f\x98\x80 bad: \xc3 \xed\xa0\x80 "
                                          "\xef\xbf\xbe ]]> end");

// Line feeds and tabs stay, as do well-formed characters, while other control bytes and each byte
// of a malformed sequence become \x and two hex digits. Escaping goes byte by byte and spares the
// neighbours: in "\xc3(" only the lead byte changes and the bracket stays. Being valid UTF-8 is
// not enough: U+009B is well formed but acts as a terminal control, and XML does not allow U+FFFE
// and U+FFFF.
TEST(ValidatePrintable, KeepsTextAndEscapesEveryByteAReportCannotCarry) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"two\nlines\tand a tab", "two\nlines\tand a tab"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\r\x01\x1f\x7f", "\\x0d\\x01\\x1f\\x7f"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"}, // é € 😀
        {"\xff\xfe", "\\xff\\xfe"},
        {"cut \xc3", "cut \\xc3"},                                      // a sequence cut short
        {"\xc3(", "\\xc3("},                                            // a lead byte without its continuation
        {"\xc0\xaf", "\\xc0\\xaf"},                                     // an overlong '/'
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},                            // another
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                            // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},                   // past U+10FFFF
        {"\xef\xbf\xbe\xef\xbf\xbf", "\\xef\\xbf\\xbe\\xef\\xbf\\xbf"}, // U+FFFE, U+FFFF
        {"\xc2\x9b", "\\xc2\\x9b"},                                     // a C1 control (CSI)
        {"\xc2\xa0", "\xc2\xa0"},                                       // no-break space is text
        {"\x80", "\\x80"},                                              // a stray continuation byte
    };
    // The input is printed through PrintToString, so a failing case does not send its raw control
    // bytes to the terminal.
    for (const auto &c : cases) {
        EXPECT_EQ(printable(c.in), c.out) << "input: " << ::testing::PrintToString(c.in);
    }
}

TEST(ValidateTextReport, HeaderOneLinePerCheckDetailsUnderTheOnesThatDidNotPassAndASummary) {
    // Compared as a whole, so each space counts. Names are padded to the header's 16 columns and
    // the time is right-aligned after them. library.scan-time has 17 characters: it is not cut,
    // but pushes its time one column to the right. Details are indented by six spaces and the
    // calls under "last calls:" by eight.
    const std::string expected = "modhost validate build/zr_TextStash.sem (module 0 zr_TextStash), seed 42, 8 jobs\n"
                                 "  passed     records.audio          3 ms\n"
                                 "  failed     records.gui           12 ms\n"
                                 "      the record's magic must be 0x5345504D\n"
                                 "      expected 0x5345504D, saw 0\n"
                                 "      last calls:\n"
                                 "        host -> library makeModule(0, 2) => 0x1234\n"
                                 "  crashed    pins.stable           40 ms\n"
                                 "      the child ended by signal 11 (Segmentation fault)\n"
                                 "  timed-out  lifecycle.cycles   30001 ms\n"
                                 "      the child timed out after 30 s and was ended\n"
                                 "  skipped    process.no-alloc       0 ms\n"
                                 "      counts allocations on Linux only\n"
                                 "  warning    library.scan-time     151 ms\n"
                                 "      the scan took 150 ms; a host expects under 100 ms\n"
                                 "6 checks: 1 passed, 1 failed, 1 crashed, 1 timed-out, 1 skipped, 1 warning\n";
    EXPECT_EQ(textReport(everyStatus()), expected);
}

TEST(ValidateTextReport, OnlyFailedLeavesOutThePassedChecksButCountsThem) {
    // The filter drops passed results alone. Skipped checks and warnings keep their lines, and the
    // summary still counts all six.
    const std::string text = textReport(everyStatus(), true);
    EXPECT_THAT(text, Not(HasSubstr("records.audio")));
    EXPECT_THAT(text, HasSubstr("  failed     records.gui"));
    EXPECT_THAT(text, HasSubstr("  skipped    process.no-alloc"));
    EXPECT_THAT(text, HasSubstr("  warning    library.scan-time"));
    EXPECT_THAT(text, HasSubstr("\n6 checks: 1 passed, 1 failed"));
}

TEST(ValidateTextReport, InProcessOneJobAndPluralsInHeaderAndSummary) {
    ReportHeader h = header();
    // 0 jobs stands for running the checks without child processes, so the header says "in
    // process" and not "0 jobs".
    h.jobs = 0;
    EXPECT_THAT(textReport({entry("a", Status::Passed)}, false, h),
                HasSubstr("(module 0 zr_TextStash), seed 42, in process\n"));
    h.jobs = 1;
    const std::string one = textReport({entry("a", Status::Passed)}, false, h);
    EXPECT_THAT(one, HasSubstr(", seed 42, 1 job\n"));
    EXPECT_THAT(one, HasSubstr("\n1 check: 1 passed\n"));
    // The passed count is printed even at 0, while other statuses appear only when they occurred.
    // "warning" takes a plural s; "failed" and the like do not change with the count.
    EXPECT_THAT(textReport({entry("a", Status::Warning, "w"), entry("b", Status::Warning, "w")}),
                HasSubstr("\n2 checks: 0 passed, 2 warnings\n"));
    // command replaces the word after "modhost" and noun the word the summary counts, so other
    // commands can share this reporter. The noun is given in the singular and gets its s from the
    // reporter.
    h.command = "fuzz";
    h.noun = "case";
    EXPECT_THAT(textReport({entry("seed-1", Status::Passed), entry("seed-2", Status::Failed, "x")}, false, h),
                ::testing::AllOf(::testing::StartsWith("modhost fuzz "), HasSubstr("\n2 cases: 1 passed, 1 failed\n")));
}

TEST(ValidateTextReport, HostileTextCannotReachTheTerminalRaw) {
    const std::string text = textReport({entry(kHostileName, Status::Failed, kHostileDetails, {"call \x1b[2J"})});
    // These search for the raw bytes, which would reach the terminal as they are; the lines after
    // them check that the escaped forms took their place, so text that was merely dropped would
    // fail too.
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\xff'), std::string::npos);
    EXPECT_THAT(text, HasSubstr("we<ird>&\"name'\\x01\\x1b[31m\\xff]]>"));
    EXPECT_THAT(text, HasSubstr("\n      \tline two\\x0d\\x00\\x07")); // each detail line indented
    EXPECT_THAT(text, HasSubstr("        call \\x1b[2J\n"));
}

TEST(ValidateJsonReport, OneObjectForTheRunWithOneResultAPerLine) {
    std::vector<ReportEntry> entries = everyStatus();
    // The seed of a result comes from its entry, not from the header, so it has to be set here.
    // found_ms runs from 100 to 600, which gives each result a value of its own and would show a
    // mix-up between entries.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].seed = 42;
        entries[i].found_ms = static_cast<int64_t>(100 * (i + 1));
    }
    const std::string text = jsonReport(entries);
    const nlohmann::json j = nlohmann::json::parse(text);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j.at("version"), 1);
    EXPECT_EQ(j.at("command"), "validate");
    EXPECT_EQ(j.at("modhost_version"), "1.2.3");
    EXPECT_EQ(j.at("library"), "build/zr_TextStash.sem");
    EXPECT_EQ(j.at("module"), 0);
    EXPECT_EQ(j.at("module_name"), "zr_TextStash");
    EXPECT_EQ(j.at("seed"), 42u);
    EXPECT_EQ(j.at("jobs"), 8);
    EXPECT_EQ(j.at("started"), "2026-12-19T03:31:18Z");
    EXPECT_DOUBLE_EQ(j.at("run_seconds").get<double>(), 1.5);
    EXPECT_EQ(j.at("interrupted"), false);
    const nlohmann::json &results = j.at("results");
    ASSERT_TRUE(results.is_array());
    ASSERT_EQ(results.size(), 6u);
    // Indexed like everyStatus(). These spellings are what scripts compare with, including the
    // hyphen in "timed-out".
    const char *statuses[] = {"passed", "failed", "crashed", "timed-out", "skipped", "warning"};
    for (std::size_t i = 0; i < results.size(); ++i) {
        const nlohmann::json &o = results[i];
        // Exactly the eight keys checked below. A fuzz field such as replay_path must not show up
        // in a validate result, and a newly added key needs this number raised.
        EXPECT_EQ(o.size(), 8u) << o.dump();
        EXPECT_EQ(o.at("module"), "zr_TextStash");
        EXPECT_EQ(o.at("check"), entries[i].name);
        EXPECT_EQ(o.at("seed"), 42u);
        EXPECT_EQ(o.at("status"), statuses[i]);
        EXPECT_EQ(o.at("details"), entries[i].outcome.details);
        EXPECT_EQ(o.at("found_ms"), entries[i].found_ms);
        EXPECT_EQ(o.at("duration_ms"), entries[i].duration_ms);
        EXPECT_TRUE(o.at("trace_tail").is_array());
    }
    EXPECT_EQ(results[1].at("trace_tail"), nlohmann::json::array({"host -> library makeModule(0, 2) => 0x1234"}));
    // The run on the first line, then one result a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
}

TEST(ValidateJsonReport, HostileTextStaysValidJsonAndReadsBackAsPrinted) {
    const nlohmann::json j = nlohmann::json::parse(
        jsonReport({entry(kHostileName, Status::Failed, kHostileDetails, {"\xff\x01"})}))["results"];
    ASSERT_EQ(j.size(), 1u);
    // Texts go through printable() before they are quoted as JSON, so a reader gets the visible
    // characters \xff and not the byte. Without that step, bytes that are no UTF-8 would make the
    // document invalid.
    EXPECT_EQ(j[0].at("check"), printable(kHostileName));
    EXPECT_EQ(j[0].at("details"), printable(kHostileDetails));
    EXPECT_EQ(j[0].at("trace_tail")[0], "\\xff\\x01");
}

TEST(ValidateJsonReport, NoResultsIsAnEmptyList) {
    // at() throws if the key is missing, and null does not equal an empty array, so a script can
    // loop over "results" without a special case.
    EXPECT_EQ(nlohmann::json::parse(jsonReport({})).at("results"), nlohmann::json::array());
}

TEST(ValidateJsonReport, AFuzzFindingNamesItsSessionSeedAndReplay) {
    ReportHeader h = header();
    h.command = "fuzz";
    h.noun = "session";
    ReportEntry e = entry("session 77", Status::Crashed, "signal 11");
    e.index = 9;
    e.seed = 77;
    e.found_ms = 1234;
    e.replay_path = "out/crashed-77.modhost";
    e.replay_command = "modhost run lib.sem out/crashed-77.modhost";
    e.session_path = "out/crashed-77.session.modhost";
    e.repeats = 3;
    const nlohmann::json j = nlohmann::json::parse(jsonReport({e}, h));
    EXPECT_EQ(j.at("command"), "fuzz");
    // In a fuzz report a result is known by its number under "session", here 9, and has no "check"
    // key. The number is apart from the seed, here 77, and the paths and the replay command are
    // carried over unchanged.
    const nlohmann::json &o = j.at("results").at(0);
    EXPECT_EQ(o.at("session"), 9);
    EXPECT_EQ(o.at("seed"), 77u);
    EXPECT_EQ(o.at("found_ms"), 1234);
    EXPECT_EQ(o.at("replay_path"), "out/crashed-77.modhost");
    EXPECT_EQ(o.at("replay_command"), "modhost run lib.sem out/crashed-77.modhost");
    EXPECT_EQ(o.at("session_path"), "out/crashed-77.session.modhost");
    EXPECT_EQ(o.at("repeats"), 3);
    EXPECT_EQ(o.count("check"), 0u);
}

// A file that cannot be opened gives an empty string, which neither parser accepts, so a missing
// report fails the test that reads it. Binary mode keeps the bytes as written.
std::string readWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// A report to a file is a whole document at every moment: after begin, after each result (marked
// as interrupted, with the results so far) and at the end; never empty, never cut; and no
// temporary file is left beside it.
TEST(ValidateFileReports, AreWholeAfterEveryResultAndMarkedInterruptedUntilTheEnd) {
    const std::string folder = std::string(TEXTSTASH_TEST_OUTPUT) + "/file_reports";
    // The folder is emptied first because the test ends by listing it, and leftovers of an earlier
    // run would be counted.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string json_path = folder + "/r.json", junit_path = folder + "/r.xml";
    {
        // An existing file makes the reporters replace something. The inner block closes the
        // stream before they start.
        std::ofstream old(json_path);
        old << "an old report";
    }
    auto json = modhost::harness::makeJsonFileReporter(json_path);
    auto junit = modhost::harness::makeJunitFileReporter(junit_path);
    // Goes from the root to its first suite and to that suite's first child, which has to be the
    // properties element. at() throws when a level is missing, and "(none)" tells an absent
    // property from one that is "false".
    const auto interruptedProperty = [](const XmlElement &root) {
        for (const XmlElement &p : root.children.at(0).children.at(0).children) {
            if (p.attribute("name") == "interrupted") {
                return p.attribute("value");
            }
        }
        return std::string("(none)");
    };
    json->begin(header());
    junit->begin(header());
    // begin alone already leaves a complete document with no results in place of the old text.
    EXPECT_EQ(nlohmann::json::parse(readWhole(json_path)).at("results").size(), 0u);
    std::vector<ReportEntry> entries = everyStatus();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].found_ms = static_cast<int64_t>(250 * (i + 1));
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        json->add(entries[i]);
        junit->add(entries[i]);
        // The file is read back while the reporter is still in use, as someone would find it if
        // the run were killed at this point. Half-written text would make parse throw.
        const nlohmann::json j = nlohmann::json::parse(readWhole(json_path));
        EXPECT_EQ(j.at("interrupted"), true);
        EXPECT_EQ(j.at("results").size(), i + 1);
        // A run killed now leaves the time of its last result, not 0.
        int64_t latest = 0;
        // Until end gives the real duration, run_seconds is the largest found_ms so far. After the
        // third result (i = 2) that is 750 ms, so 0.75 is expected.
        for (std::size_t k = 0; k <= i; ++k) {
            latest = std::max(latest, entries[k].found_ms);
        }
        EXPECT_DOUBLE_EQ(j.at("run_seconds").get<double>(), static_cast<double>(latest) / 1000.0);
        const XmlElement root = parseXml(readWhole(junit_path));
        EXPECT_EQ(root.attribute("tests"), std::to_string(i + 1));
        EXPECT_EQ(interruptedProperty(root), "true");
    }
    // end replaces the provisional state: "interrupted" turns false because the summary says so,
    // not merely because end was called.
    json->end(ReportSummary{2.0, false});
    junit->end(ReportSummary{2.0, false});
    EXPECT_EQ(json->problem(), "");
    EXPECT_EQ(junit->problem(), "");
    EXPECT_EQ(nlohmann::json::parse(readWhole(json_path)).at("interrupted"), false);
    EXPECT_EQ(interruptedProperty(parseXml(readWhole(junit_path))), "false");
    std::vector<std::string> names;
    for (const auto &f : std::filesystem::directory_iterator(folder)) {
        names.push_back(f.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    // Any third name would be a temporary file left behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"r.json", "r.xml"}));
}

TEST(ValidateFileReports, AReportThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    // The reason is the system's; the message around it ("cannot write 'FILE': ...") is the caller's.
    const std::string folder = std::string(TEXTSTASH_TEST_OUTPUT) + "/file_reports_missing";
    // The missing folder is the cause of the failure. The problem is known right after begin, so a
    // caller can stop before running checks, and it is still there after end. The reporter must
    // not create the folder to help itself.
    std::filesystem::remove_all(folder);
    auto json = modhost::harness::makeJsonFileReporter(folder + "/r.json");
    json->begin(header());
    EXPECT_THAT(json->problem(), HasSubstr("No such file or directory"));
    json->end(ReportSummary{});
    EXPECT_FALSE(json->problem().empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

#if defined(__linux__)
// On Linux, writes to /dev/full fail as if the disk were full, so the error can be tested without
// filling one. Writing a temporary file and renaming it over the target, which suits ordinary
// files, would replace the device itself; the last line checks that it is still a device.
TEST(ValidateFileReports, ADeviceIsWrittenInPlaceOnceAndNeverReplaced) {
    auto json = modhost::harness::makeJsonFileReporter("/dev/full");
    json->begin(header());
    EXPECT_EQ(json->problem(), ""); // nothing is written to a device before the end
    json->end(ReportSummary{});
    EXPECT_THAT(json->problem(), HasSubstr("No space left on device"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}
#endif

// The strict reader must refuse what a CI server's reader refuses, or the JUnit tests below prove
// nothing.
TEST(ValidateXmlReader, RefusesMalformedDocuments) {
    // Each document breaks one rule: tags left open or crossed, a bare & or <, attributes
    // unquoted, repeated or not separated by a space, an entity XML does not define, a character
    // it forbids (even as a reference), bytes that are no UTF-8, "]]>" in text, or a second root.
    const std::string bad[] = {
        "<a>",
        "<a></b>",
        "<a><b></a></b>",
        "<a>x & y</a>",
        "<a>x < y</a>",
        "<a v=\"<\"/>",
        "<a v=unquoted/>",
        "<a v=\"1\" v=\"2\"/>",
        "<a>&nbsp;</a>",
        "<a>&#1;</a>",
        "<a>\x01</a>",
        "<a>\xff</a>",
        "<a>\xc0\xaf</a>",
        "<a>\xed\xa0\x80</a>",
        "<a>]]></a>",
        "<a/><b/>",
        "<a v=\"1\"w=\"2\"/>",
    };
    for (const std::string &doc : bad) {
        EXPECT_THROW(parseXml(doc), XmlError) << ::testing::PrintToString(doc);
    }
    // The counterpart: a reader that refused everything would pass the loop above. References in
    // decimal and hex are decoded, single quotes are accepted, and the text on both sides of a
    // child is joined, giving "t&u".
    const XmlElement ok = parseXml("<?xml version=\"1.0\"?>\n<a v='&lt;&#10;&#x41;'>t&amp;<b/>u</a>\n");
    EXPECT_EQ(ok.attribute("v"), "<\nA");
    EXPECT_EQ(ok.text, "t&u");
    EXPECT_EQ(ok.children.size(), 1u);
}

TEST(ValidateJunitReport, SuiteAndCaseCountsElementsPerStatusAndTimesInSeconds) {
    const XmlElement root = parseXml(junitReport(everyStatus()));
    ASSERT_EQ(root.name, "testsuites");
    const auto suites = root.all("testsuite");
    ASSERT_EQ(suites.size(), 1u);
    for (const XmlElement *e : {&root, suites[0]}) {
        EXPECT_EQ(e->attribute("tests"), "6");
        EXPECT_EQ(e->attribute("failures"), "1");
        EXPECT_EQ(e->attribute("errors"), "2"); // crashed and timed out
        EXPECT_EQ(e->attribute("skipped"), "1");
        // The time is the sum of the checks' own durations, 30207 ms, and not the 1.5 s of the
        // run. With parallel jobs the two differ.
        EXPECT_EQ(e->attribute("time"), "30.207");
    }
    const XmlElement &suite = *suites[0];
    EXPECT_EQ(suite.attribute("name"), "zr_TextStash");
    const auto properties = suite.all("properties");
    ASSERT_EQ(properties.size(), 1u);
    // A property that is missing reads as an empty string here and so fails the comparison,
    // without an exception.
    std::map<std::string, std::string> props;
    for (const XmlElement *p : properties[0]->all("property")) {
        props[p->attribute("name")] = p->attribute("value");
    }
    EXPECT_EQ(props["seed"], "42");
    EXPECT_EQ(props["library"], "build/zr_TextStash.sem");

    const auto cases = suite.all("testcase");
    ASSERT_EQ(cases.size(), 6u);
    // Matched by index to everyStatus(). A warning is carried as system-out, so it stays visible
    // without being counted among the failures, errors or skipped above.
    const struct {
        const char *element; // the one child, or null for none
        const char *type;
    } expected[] = {{nullptr, ""},          {"failure", "failed"},  {"error", "crashed"},
                    {"error", "timed-out"}, {"skipped", "skipped"}, {"system-out", ""}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const XmlElement &c = *cases[i];
        SCOPED_TRACE(everyStatus()[i].name);
        EXPECT_EQ(c.attribute("name"), everyStatus()[i].name);
        EXPECT_EQ(c.attribute("classname"), "zr_TextStash");
        if (expected[i].element == nullptr) {
            EXPECT_TRUE(c.children.empty());
            // A passed case has no child element, so the checks below would have nothing to look
            // at.
            continue;
        }
        ASSERT_EQ(c.children.size(), 1u);
        const XmlElement &child = c.children[0];
        EXPECT_EQ(child.name, expected[i].element);
        EXPECT_THAT(child.text, HasSubstr(everyStatus()[i].outcome.details));
        if (child.name != "system-out") {
            EXPECT_EQ(child.attribute("type"), expected[i].type);
            // message is the first line of the details, while the body holds them all. Where there
            // is no line break, find returns npos and substr takes the whole text.
            EXPECT_EQ(child.attribute("message"),
                      everyStatus()[i].outcome.details.substr(0, everyStatus()[i].outcome.details.find('\n')));
        }
    }
    EXPECT_EQ(cases[0]->attribute("time"), "0.003");
    EXPECT_EQ(cases[3]->attribute("time"), "30.001");
    // The calls follow the details in the body, each indented by two spaces. The message attribute
    // leaves them out.
    EXPECT_THAT(cases[1]->children[0].text, HasSubstr("last calls:\n  host -> library makeModule(0, 2) => 0x1234\n"));
    // system-out has no type attribute to carry the status, so the text itself says that it is a
    // warning.
    EXPECT_THAT(cases[5]->children[0].text, ::testing::StartsWith("warning: "));
}

TEST(ValidateJunitReport, HostileNamesAndDetailsStayWellFormedAndReadBackAsPrinted) {
    ReportHeader h = header();
    h.module_name = "mod<&>\"'\x02";
    h.library = "lib & \"x\".sem";
    ReportEntry e = entry(kHostileName, Status::Failed, kHostileDetails, {"<call> & \x1b"});
    // The classname comes from the entry's module and the suite's name from the header, so the
    // hostile name is put in both places.
    e.module = h.module_name;
    const std::string doc = junitReport({e, entry("b", Status::Skipped, kHostileDetails)}, h);
    // Declared before the assertion because the macro assigns it in a scope of its own. The
    // document is printed if it does not parse.
    XmlElement root;
    ASSERT_NO_THROW(root = parseXml(doc)) << doc;
    const XmlElement &suite = *root.all("testsuite").at(0);
    EXPECT_EQ(suite.attribute("name"), printable(h.module_name));
    const auto cases = suite.all("testcase");
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0]->attribute("name"), printable(kHostileName));
    EXPECT_EQ(cases[0]->attribute("classname"), printable(h.module_name));
    const XmlElement &failure = cases[0]->children.at(0);
    // The message is the first line; the newline in the details survives inside the body.
    EXPECT_EQ(failure.attribute("message"), "expected <a> & \"b\", saw 'c'");
    // The body reads back exactly, "]]>" included, so the writer has to keep that sequence from
    // ending a section or standing bare in the text. The carriage return is already \x0d by then;
    // left raw, an XML reader would turn it into a line feed.
    EXPECT_EQ(failure.text, printable(kHostileDetails) + "\nlast calls:\n  <call> & \\x1b\n");
    EXPECT_EQ(cases[1]->children.at(0).name, "skipped");
    EXPECT_EQ(cases[1]->children.at(0).text, printable(kHostileDetails));
}

TEST(ValidateJunitReport, NoResultsIsAnEmptySuite) {
    // The suite element is there even with nothing in it: at(0) would throw if it were left out,
    // and the count says "0" and is not missing.
    const XmlElement root = parseXml(junitReport({}));
    EXPECT_EQ(root.attribute("tests"), "0");
    EXPECT_TRUE(root.all("testsuite").at(0)->all("testcase").empty());
}

} // namespace
