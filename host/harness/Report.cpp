// What every reporter shares: counting results and making texts safe to write.
#include "harness/Report.h"

#include "platform/AtomicFile.h"
#include "platform/TextEscaping.h"
#include "platform/Utf8.h"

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

bool shown(uint32_t code) {
    if (code == '\n' || code == '\t') {
        return true;
    }
    return code >= 0x20 && code != 0x7F && !(code >= 0x80 && code <= 0x9F) && code != 0xFFFE && code != 0xFFFF;
}

void escapeBytes(const std::string &s, std::size_t from, std::size_t count, std::string &out) {
    for (std::size_t k = from; k < from + count; ++k) {
        appendByteEscape(out, static_cast<unsigned char>(s[k]));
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
        const Utf8Character character = utf8CharacterAt(text, i);
        const std::size_t length = character.length;
        const uint32_t code = character.code;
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
