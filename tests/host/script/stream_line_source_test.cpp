// Script lines as StreamLineSource reads them: the same lines from a stream and from a file on
// every target, whatever bytes they hold, and a line past the limit refused before it is all held.
#include "script/StreamLineSource.h"
#include "test_files.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>
#include <streambuf>

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

using modhost::LineSource;
using modhost::StreamLineSource;

std::vector<std::string> allLines(LineSource &source) {
    std::vector<std::string> lines;
    std::string line;
    LineSource::Status status;
    while ((status = source.next(line)) == LineSource::Status::Line) {
        lines.push_back(line);
    }
    EXPECT_EQ(status, LineSource::Status::End) << source.problem();
    EXPECT_EQ(source.next(line), LineSource::Status::End); // and stays there
    return lines;
}

using testing_support::writeOutputFile;

TEST(StreamLineSource, LineEndsAndOddBytesReadAlikeFromAStreamAndAFile) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}}, // the last line needs no '\n'
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\r", {"a\r"}}, // only a '\r' before '\n' ends a line
        {"a\rb\n", {"a\rb"}},
        {"a\r\r\n", {"a\r"}},
        {"x\x1ay\nz\n", {"x\x1ay", "z"}}, // 0x1A ends nothing, on Windows neither
        {std::string("n\0ul\n", 5), {std::string("n\0ul", 4)}},
        {"\xEF\xBB\xBFset\n", {"set"}}, // a byte-order mark at the start is dropped
        {"a\n\xEF\xBB\xBF"
         "b\n",
         {"a", "\xEF\xBB\xBF"
               "b"}},
        {"caf\xc3\xa9 \xff\n", {"caf\xc3\xa9 \xff"}},
    };
    int k = 0;
    for (const Case &c : cases) {
        std::istringstream in(c.bytes);
        StreamLineSource from_stream(in);
        EXPECT_THAT(allLines(from_stream), ElementsAreArray(c.lines)) << "case " << k;

        std::string problem;
        std::istringstream unused;
        auto from_file = modhost::openScript(writeOutputFile("lines.modhost", c.bytes), unused, problem);
        ASSERT_NE(from_file, nullptr) << problem;
        EXPECT_THAT(allLines(*from_file), ElementsAreArray(c.lines)) << "case " << k;
        ++k;
    }
}

TEST(StreamLineSource, LinesAcrossManyBuffersComeWhole) {
    std::string bytes;
    std::vector<std::string> expected;
    for (std::size_t n = 0; n < 3000; ++n) {
        expected.push_back(std::string(n * 37 % 1500, static_cast<char>('a' + n % 26)));
        bytes += expected.back() + (n % 3 == 0 ? "\r\n" : "\n");
    }
    expected.push_back(std::string(300000, 'z')); // several buffers long, at the very end
    bytes += expected.back();
    std::istringstream in(bytes);
    StreamLineSource from_stream(in);
    EXPECT_EQ(allLines(from_stream), expected);
    std::string problem;
    auto from_file = modhost::openScript(writeOutputFile("many.modhost", bytes), in, problem);
    ASSERT_NE(from_file, nullptr) << problem;
    EXPECT_EQ(allLines(*from_file), expected);
}

TEST(StreamLineSource, ALineLongerThanTheLimitIsAnErrorNamingTheLimit) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines_before;
    };
    const Case cases[] = {
        {"12345678\n123456789\n", {"12345678"}},
        {"12345678\r\n12345678\r\n123456789\r\n", {"12345678", "12345678"}},
        {"123456789", {}},
        {"12345678\r", {}}, // the '\r' is no line end here, so it counts
    };
    for (const Case &c : cases) {
        std::istringstream in(c.bytes);
        StreamLineSource source(in, 8);
        std::string line;
        for (const std::string &expected : c.lines_before) {
            ASSERT_EQ(source.next(line), LineSource::Status::Line);
            EXPECT_EQ(line, expected);
        }
        EXPECT_EQ(source.next(line), LineSource::Status::Error) << c.bytes;
        EXPECT_EQ(source.problem(), "the line is longer than 8 bytes, the longest line modhost reads");
        EXPECT_EQ(source.next(line), LineSource::Status::Error); // nothing past it is read
    }
}

// Bytes without end: a source that read a whole line before measuring it would never answer.
class EndlessLine : public std::streambuf {
  public:
    std::size_t given = 0;

  protected:
    int_type underflow() override {
        setg(m_chunk, m_chunk, m_chunk + sizeof m_chunk);
        given += sizeof m_chunk;
        return 'a';
    }

  private:
    char m_chunk[4096] = {};
};

TEST(StreamLineSource, AnEndlessLineIsRefusedOnceItPassesTheLimit) {
    EndlessLine bytes;
    std::istream in(&bytes);
    const std::size_t limit = std::size_t{1} << 20;
    StreamLineSource source(in, limit);
    std::string line;
    EXPECT_EQ(source.next(line), LineSource::Status::Error);
    EXPECT_EQ(source.problem(), "the line is longer than 1 MiB (1048576 bytes), the longest line modhost reads");
    EXPECT_LE(bytes.given, limit + 128 * 1024);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(StreamLineSource::kLineLimit, std::size_t{1} << 30);
}

// A pipe that holds one line and has nothing more yet: asking it for more would wait.
class OneLineSoFar : public std::streambuf {
  public:
    bool asked_past_the_line = false;
    OneLineSoFar() { setg(m_line, m_line, m_line + 4); }

  protected:
    int_type underflow() override {
        asked_past_the_line = true;
        return traits_type::eof();
    }

  private:
    char m_line[5] = "set\n";
};

TEST(StreamLineSource, ALineIsAnsweredAsSoonAsItHasArrived) {
    OneLineSoFar pipe;
    std::istream in(&pipe);
    StreamLineSource source(in);
    std::string line;
    ASSERT_EQ(source.next(line), LineSource::Status::Line);
    EXPECT_EQ(line, "set");
    EXPECT_FALSE(pipe.asked_past_the_line);
}

TEST(StreamLineSource, AScriptPathMustNameSomethingReadable) {
    std::istringstream in("from standard input\n");
    std::string problem;
    EXPECT_EQ(modhost::openScript(TEXTSTASH_TEST_OUTPUT, in, problem), nullptr);
    EXPECT_EQ(problem, std::string("cannot read script '") + TEXTSTASH_TEST_OUTPUT + "': it is a directory");

    const std::string absent = std::string(TEXTSTASH_TEST_OUTPUT) + "/absent.modhost";
    EXPECT_EQ(modhost::openScript(absent, in, problem), nullptr);
    EXPECT_EQ(problem, "cannot read script '" + absent + "': No such file or directory");

    auto dash = modhost::openScript("-", in, problem);
    ASSERT_NE(dash, nullptr);
    EXPECT_THAT(allLines(*dash), ElementsAreArray({"from standard input"}));
}

} // namespace
