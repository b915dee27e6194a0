// Fuzz target: modhost's script reader, from bytes to values, without a module.
//
// Input: the first byte sets how the reader is fed (a stream handing over a few bytes at a time, or
// a file descriptor) and the line limit (1 GiB, or a few bytes so that the limit is reached); the
// rest is the script.
// The lines StreamLineSource answers are compared with the lines the README describes; each line
// is split into words, each quoted word read as a text and every other word as an integer and a
// float, each result held against the rules of ScriptSyntax.h and Numbers.h. Round trips that must
// hold for any bytes: a text written as a literal (with any mix of escapes) reads back as itself,
// also the literal the trace shows (quoteText); the text of any float and of any integer reads
// back as the same value. Every message shown to a person must be printable UTF-8 with no control
// character, whatever bytes it quotes.
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "script/Numbers.h"
#include "script/ScriptSyntax.h"
#include "script/StreamLineSource.h"
#include "script_reference.h"
#include "trace/TraceFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using fuzzing::decimalForm;
using fuzzing::ExpectedLines;
using fuzzing::expectedLines;
using fuzzing::literalOf;
using fuzzing::printable;
using fuzzing::referenceInt;
using fuzzing::sameIgnoringCase;
using modhost::NumberStatus;

// A stream that hands over its bytes `chunk` at a time, as a pipe does.
class ChunkedBuffer : public std::streambuf {
  public:
    ChunkedBuffer(std::string_view bytes, std::size_t chunk) : m_bytes(bytes), m_chunk(chunk) {}

  protected:
    int_type underflow() override {
        if (m_at >= m_bytes.size()) {
            return traits_type::eof();
        }
        const std::size_t n = std::min(m_chunk, m_bytes.size() - m_at);
        char *begin = const_cast<char *>(m_bytes.data() + m_at);
        setg(begin, begin, begin + n);
        m_at += n;
        return traits_type::to_int_type(*begin);
    }

  private:
    std::string_view m_bytes;
    std::size_t m_chunk;
    std::size_t m_at = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void checkMessage(const std::string &message) {
    FUZZ_CHECK(!message.empty(), "a failure says why");
    FUZZ_CHECK(printable(message), "a message shows no control byte and no byte that is not UTF-8");
}

void checkWords(std::string_view line) {
    modhost::ScriptWords words;
    std::string problem;
    const bool ok = modhost::splitWords(line, words, problem);
    if (!ok) {
        FUZZ_CHECK(problem.rfind("unterminated text: ", 0) == 0, "only an unterminated text fails the split");
        checkMessage(problem);
        FUZZ_CHECK(line.find('"') != std::string_view::npos, "an unterminated text has a quote");
    }
    FUZZ_CHECK(words.count <= modhost::ScriptWords::kMost, "at most kMost words");
    std::size_t end = 0; // where the previous word ended, as an offset into the line
    for (std::size_t k = 0; k < words.count; ++k) {
        const std::string_view word = words.word[k];
        FUZZ_CHECK(!word.empty() && word.data() >= line.data() &&
                       word.data() + word.size() <= line.data() + line.size(),
                   "a word is a non-empty view into its line");
        const auto start = static_cast<std::size_t>(word.data() - line.data());
        FUZZ_CHECK(start >= end, "words come in order and do not overlap");
        for (std::size_t g = end; g < start; ++g) {
            FUZZ_CHECK(isBlank(line[g]), "only blanks lie between words");
        }
        if (word.front() == '"') {
            FUZZ_CHECK(word.size() >= 2 && word.back() == '"', "a quoted word keeps both quotes");
            std::size_t i = 1;
            while (i < word.size() - 1) {
                FUZZ_CHECK(word[i] != '"', "a quoted word ends at its first unescaped quote");
                i += word[i] == '\\' ? 2 : 1;
            }
            FUZZ_CHECK(i == word.size() - 1, "the closing quote is not escaped");
        } else {
            FUZZ_CHECK(word.front() != '#', "a word starting with # starts a comment instead");
            for (char c : word) {
                FUZZ_CHECK(!isBlank(c), "a word without quotes has no blank");
            }
        }
        end = start + word.size();
    }
    if (ok && words.count < modhost::ScriptWords::kMost) {
        std::size_t g = end;
        while (g < line.size() && isBlank(line[g])) {
            ++g;
        }
        FUZZ_CHECK(g == line.size() || line[g] == '#', "past the last word only blanks, then the end or a comment");
    }
}

void checkNumbers(std::string_view word) {
    constexpr int32_t kUntouched = 0x5A5A5A5A;
    int32_t value = kUntouched;
    const NumberStatus status = modhost::parseInt32(word, value);
    int64_t expected = 0;
    FUZZ_CHECK(status == referenceInt(word, expected), "parseInt32 accepts exactly the documented integers");
    if (status == NumberStatus::Ok) {
        FUZZ_CHECK(value == expected, "parseInt32 reads the value written");
    } else {
        FUZZ_CHECK(value == kUntouched, "a failed parse leaves the value as it was");
        checkMessage(modhost::int32Problem(word, status));
    }

    float read = 1.25f;
    const NumberStatus float_status = modhost::parseFloat(word, read);
    std::string_view body = word;
    const bool negative = !body.empty() && body[0] == '-';
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        body.remove_prefix(1);
    }
    bool non_zero = false;
    if (sameIgnoringCase(body, "inf") || sameIgnoringCase(body, "infinity")) {
        FUZZ_CHECK(float_status == NumberStatus::Ok && std::isinf(read) && std::signbit(read) == negative,
                   "inf and infinity in any case");
    } else if (sameIgnoringCase(body, "nan")) {
        FUZZ_CHECK(float_status == NumberStatus::Ok && std::isnan(read) && std::signbit(read) == negative,
                   "nan in any case");
    } else if (!decimalForm(body, non_zero)) {
        FUZZ_CHECK(float_status == NumberStatus::NotANumber &&
                       fuzzing::bitsOfFloat(read) == fuzzing::bitsOfFloat(1.25f),
                   "nothing but a decimal or scientific literal is a float");
    } else {
        // strtof rounds the literal correctly; a literal that rounds to infinity, or being non-zero
        // to zero, is out of range.
        const std::string copy(body);
        const float magnitude = std::strtof(copy.c_str(), nullptr);
        if (std::isinf(magnitude) || (magnitude == 0.0f && non_zero)) {
            FUZZ_CHECK(float_status == NumberStatus::OutOfRange, "a literal past the float range is out of range");
        } else {
            FUZZ_CHECK(float_status == NumberStatus::Ok, "a literal in range is read");
            FUZZ_CHECK(fuzzing::bitsOfFloat(read) == fuzzing::bitsOfFloat(negative ? -magnitude : magnitude),
                       "parseFloat rounds as strtof does");
        }
    }
    if (float_status != NumberStatus::Ok) {
        checkMessage(modhost::floatProblem(word, float_status));
    }

    // The options' readers: a positive finite float, a whole number in a range.
    float rate = 7.0f;
    const std::string rate_problem = modhost::positiveFloatSetting("--sample-rate", word, rate);
    const bool rate_ok = float_status == NumberStatus::Ok && read > 0.0f && !std::isinf(read);
    FUZZ_CHECK(rate_problem.empty() == rate_ok && (rate_ok ? rate == read : rate == 7.0f),
               "--sample-rate takes exactly the positive finite floats");
    int32_t frames = 7;
    const std::string frames_problem = modhost::intSetting("--block-size", word, 1, INT32_MAX, frames);
    const bool frames_ok = status == NumberStatus::Ok && value >= 1;
    FUZZ_CHECK(frames_problem.empty() == frames_ok && frames == (frames_ok ? value : 7),
               "--block-size takes exactly the whole numbers in its range");
    if (!rate_ok) {
        checkMessage(rate_problem);
    }
    if (!frames_ok) {
        checkMessage(frames_problem);
    }
}

void checkQuoted(std::string_view literal) {
    std::string text, problem;
    if (!modhost::parseQuoted(literal, text, problem)) {
        checkMessage(problem);
        return;
    }
    FUZZ_CHECK(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"', "a text is quoted");
    const std::string_view body = literal.substr(1, literal.size() - 2);
    FUZZ_CHECK(text.size() <= body.size(), "escapes never lengthen a text");
    if (body.find('\\') == std::string_view::npos) {
        FUZZ_CHECK(text == body, "a text without escapes is its bytes");
    }
}

// Round trips that hold for any bytes.
void checkRoundTrips(std::string_view bytes, uint32_t choice) {
    const std::string literal = literalOf(bytes, choice);
    std::string text, problem;
    FUZZ_CHECK(modhost::parseQuoted(literal, text, problem) && text == bytes,
               "a literal made of any bytes reads back as those bytes");
    modhost::ScriptWords words;
    const std::string line = "set \t" + literal + " # " + std::string(bytes);
    FUZZ_CHECK(modhost::splitWords(line, words, problem) && words.count == 2 && words.word[1] == literal,
               "a literal is one word, whatever bytes it holds");

    // The trace's and show's form of a text reads back as the text.
    const std::string shown = modhost::quoteText(bytes, std::string::npos);
    const std::string shown_literal = shown.substr(0, shown.rfind(" ("));
    FUZZ_CHECK(modhost::parseQuoted(shown_literal, text, problem) && text == bytes,
               "quoteText writes a literal that reads back as the text");
    FUZZ_CHECK(printable(shown), "quoteText shows no control byte");
    FUZZ_CHECK(printable(modhost::displayText(bytes, 60)) && printable(modhost::excerpt(bytes)),
               "displayText and excerpt show no control byte");

    uint32_t bits = 0;
    std::memcpy(&bits, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof bits));
    const float f = fuzzing::floatFromBits(bits);
    float back = 0.0f;
    const std::string f_text = modhost::floatText(f);
    FUZZ_CHECK(modhost::parseFloat(f_text, back) == NumberStatus::Ok, "the text of any float is a float");
    if (std::isnan(f)) {
        FUZZ_CHECK(std::isnan(back) && std::signbit(back) == std::signbit(f),
                   "a NaN reads back as a NaN, its sign kept");
    } else {
        FUZZ_CHECK(fuzzing::bitsOfFloat(back) == bits, "the text of a float reads back as the same float");
    }
    const auto i = static_cast<int32_t>(bits);
    int32_t i_back = 0;
    FUZZ_CHECK(modhost::parseInt32(std::to_string(i), i_back) == NumberStatus::Ok && i_back == i,
               "the decimal text of any integer reads back as it");
    char hex[16];
    const uint32_t magnitude = i < 0 ? 0u - static_cast<uint32_t>(i) : static_cast<uint32_t>(i);
    std::snprintf(hex, sizeof hex, "%s0x%X", i < 0 ? "-" : "", static_cast<unsigned>(magnitude));
    FUZZ_CHECK(modhost::parseInt32(hex, i_back) == NumberStatus::Ok && i_back == i,
               "the hex text of any integer reads back as it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    static constexpr std::size_t kLimits[] = {modhost::StreamLineSource::kLineLimit, 1, 8, 64};
    const std::size_t chunk = 1 + (mode & 15);
    const std::size_t limit = kLimits[(mode >> 4) & 3];
    const std::string_view script(reinterpret_cast<const char *>(data + 1), size - 1);

    ChunkedBuffer buffer(script, (mode & 0x40) != 0 ? script.size() + 1 : chunk);
    std::istream stream(&buffer);
    // A stream fed a few bytes at a time, or a file descriptor as modhost reads a script file.
    std::unique_ptr<modhost::StreamLineSource> from_file;
    if ((mode & 0x80) != 0) {
        const int descriptor = memfd_create("script", 0);
        FUZZ_CHECK(descriptor >= 0, "the fuzz target makes its in-memory file");
        FUZZ_CHECK(write(descriptor, script.data(), script.size()) == static_cast<ssize_t>(script.size()) &&
                       lseek(descriptor, 0, SEEK_SET) == 0,
                   "the fuzz target writes its in-memory file");
        from_file = std::make_unique<modhost::StreamLineSource>(descriptor, true, limit);
    }
    modhost::StreamLineSource from_stream(stream, limit);
    modhost::StreamLineSource &source = from_file != nullptr ? *from_file : from_stream;
    const ExpectedLines expected = expectedLines(script, limit);
    std::string line;
    std::size_t k = 0;
    modhost::LineSource::Status status;
    while ((status = source.next(line)) == modhost::LineSource::Status::Line) {
        FUZZ_CHECK(k < expected.lines.size() && line == expected.lines[k], "the lines the README describes");
        ++k;
    }
    FUZZ_CHECK(k == expected.lines.size(), "every line is read");
    if (expected.error) {
        FUZZ_CHECK(status == modhost::LineSource::Status::Error, "a line past the limit is an error");
        checkMessage(source.problem());
        FUZZ_CHECK(source.next(line) == modhost::LineSource::Status::Error, "the source stays failed");
    } else {
        FUZZ_CHECK(status == modhost::LineSource::Status::End, "the script ends where its bytes do");
    }

    for (std::size_t n = 0; n < expected.lines.size() && n < 64; ++n) {
        const std::string_view text = expected.lines[n];
        checkWords(text);
        modhost::ScriptWords words;
        std::string problem;
        if (modhost::splitWords(text, words, problem)) {
            for (std::size_t w = 0; w < words.count; ++w) {
                if (words.word[w].front() == '"') {
                    checkQuoted(words.word[w]);
                } else {
                    checkNumbers(words.word[w]);
                }
            }
        }
        checkQuoted(text);
        checkRoundTrips(text, static_cast<uint32_t>(n) * 2654435761u ^ mode);
    }
    return 0;
}
