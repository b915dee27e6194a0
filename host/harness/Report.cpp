// What every reporter shares: counting results and making texts safe to write.
#include "harness/Report.h"

#include "platform/AtomicFile.h"

#include <cstdio>
#include <ctime>
#include <ostream>

namespace modhost::harness {

Tally tally(const std::vector<ReportEntry> &entries) {
    Tally t;
    for (const ReportEntry &e : entries) {
        ++t.total;
        ++t.by_status[static_cast<std::size_t>(e.outcome.status)];
    }
    return t;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void DocumentOutput::write(const std::string &document, bool final) {
    if (m_out != nullptr) {
        if (final) {
            *m_out << document;
            m_out->flush();
            if (!*m_out) {
                m_problem = "cannot write the report to its stream";
            }
        }
        return;
    }
    if (!final && writtenInPlace(m_path)) {
        return; // a device or a pipe (/dev/stdout) takes the report once, at the end, as a stream does
    }
    std::string problem;
    if (!writeFileAtomically(m_path, document, problem)) {
        m_problem = problem;
    } else if (final) {
        m_problem.clear(); // the whole report is there after all
    }
}

bool isFailure(Status status) {
    return status == Status::Failed || status == Status::Crashed || status == Status::TimedOut;
}

namespace {

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The length of the well-formed UTF-8 sequence at `i` (1 to 4), or 0 when there is none; `code`
// gets its code point.
std::size_t sequenceAt(const std::string &s, std::size_t i, uint32_t &code) {
    const auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
    const unsigned char b = at(0);
    if (b < 0x80) {
        code = b;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = b == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (i + length > s.size() || at(1) < low || at(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!continuation(at(k))) {
            return 0;
        }
    }
    code = b & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        code = (code << 6) | (at(k) & 0x3F);
    }
    return length;
}

bool shown(uint32_t code) {
    if (code == '\n' || code == '\t') {
        return true;
    }
    return code >= 0x20 && code != 0x7F && !(code >= 0x80 && code <= 0x9F) && code != 0xFFFE && code != 0xFFFF;
}

void escapeBytes(const std::string &s, std::size_t from, std::size_t count, std::string &out) {
    for (std::size_t k = from; k < from + count; ++k) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(s[k])));
        out += hex;
    }
}

} // namespace

std::string printable(const std::string &text) { return printable(text, false); }

std::string printableLine(const std::string &text) { return printable(text, true); }

std::string printable(const std::string &text, bool one_line) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        uint32_t code = 0;
        const std::size_t length = sequenceAt(text, i, code);
        if (length == 0) {
            escapeBytes(text, i, 1, out);
            ++i;
        } else if (!shown(code) || (one_line && (code == '\n' || code == '\t'))) {
            escapeBytes(text, i, length, out);
            i += length;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string describeOutput(const std::string &path) {
    return path == "-" ? std::string("standard output") : "'" + printableLine(path) + "'";
}

} // namespace modhost::harness
