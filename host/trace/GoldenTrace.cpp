/*
 * Turns each recorded call into one line of text without addresses, then either writes those lines
 * to a file or compares them one by one with the lines read from it. The order is open(), add()
 * for each call, then finish(); difference() has its full text only after finish(). While the
 * calls agree, only the last three lines are kept; from the first mismatch on, up to four lines of
 * each side are gathered, the calls' in add() and the file's in finish(). The first failure stays
 * in m_problem, which makes later steps return early and finish() answer Failed.
 */
#include "trace/GoldenTrace.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include "se_protocol.h"
#include "trace/TraceFormat.h"
#include "trace/TraceOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace modhost {

namespace {

// The longest line a session's golden trace holds is far shorter: texts are kept to 1 KiB, and
// even escaped whole they stay within a few KiB.
constexpr std::size_t kGoldenLineLimit = 64 * 1024;

// Lines of the file shown before the first difference, and lines of each side after it.
constexpr std::size_t kContextLines = 3;
// Counted beyond the differing line itself, so m_expected and m_actual each grow to at most four
// entries.
constexpr std::size_t kFollowingLines = 3;

// makeModule is tested first because answersAddress() does not cover exports; its record address
// would otherwise be printed as a number that changes between runs. Whether an address is null is
// still compared.
std::string answer(const CallRecord &r) {
    if (r.kind == CallKind::Export && r.function == SE_EXPORT_MAKE_MODULE) {
        return r.result == 0 ? "null" : "(record)";
    }
    if (answersText(r)) {
        return r.text ? quoteText(*r.text, kTextKept, textLength(r)) : "0 (no text)";
    }
    if (answersAddress(r)) {
        return r.result == 0 ? "null" : "(address)";
    }
    return std::to_string(r.result);
}

} // namespace

const char *const kGoldenHeader = "# modhost golden trace: one call a line (depth, direction, call, arguments => "
                                  "answer); addresses and host handles are left out";

// add() compares whole strings, so a change to the spacing, order or fields here makes files
// written before it differ. Each line begins with the depth, so it can never be taken for the
// blank or '#' lines that readExpected() skips.
std::string formatGolden(const CallRecord &r) {
    std::ostringstream line;
    line << r.depth << ' ';
    const std::string instance = displayText(r.instance);
    // The arrow runs from caller to callee: for an instance shown as gui, a callback gives
    // "gui->host " and the other kinds give "host->gui ".
    line << (r.kind == CallKind::Callback ? instance + "->host " : "host->" + instance + ' ');
    switch (r.kind) {
    case CallKind::Export:
        // makeModule's host handle (in `opcode`) is the host's own choice: left out.
        line << displayText(r.function) << " index=" << r.index;
        if (r.function == SE_EXPORT_MAKE_MODULE) {
            line << " kind=" << r.value;
        }
        break;
    case CallKind::Process: line << "process offset=" << r.index << " frames=" << r.value; break;
    case CallKind::Event:
        // An event carries its time stamp in the pointer field. It is a number and not an address,
        // so it is written out in full.
        line << "event type=" << r.opcode << " time_stamp=" << r.pointer << " int_value=" << r.index
             << " int_value2=" << r.value;
        break;
    case CallKind::Dispatch:
    case CallKind::Callback: {
        line << "op=" << r.opcode;
        const std::string name = opcodeName(r);
        if (!name.empty()) {
            line << ' ' << name;
        }
        // Index, value and option are written even when they are 0, unlike in formatLine(), so a
        // change to or from 0 shows as a changed value.
        line << " index=" << r.index;
        if (!r.pin.empty()) {
            line << " pin=" << literalText(r.pin);
        }
        line << " value=" << r.value << " option=" << floatText(r.option);
        // Only the presence of a pointer is compared: a call that passes null where it passed an
        // address before loses this field and so differs.
        if (r.pointer != 0) {
            line << " ptr=(address)";
        }
        // A text that is the call's answer is left to answer(), or it would appear twice on the
        // line.
        if (r.text && !answersText(r)) {
            line << " text=" << quoteText(*r.text, kTextKept, textLength(r));
        }
        break;
    }
    }
    // This comes before the test of the kind, so a process call or event that did not return is
    // marked too, although one that returns shows no answer.
    if (!r.returned) {
        line << " => (did not return)";
    } else if (r.kind != CallKind::Process && r.kind != CallKind::Event) {
        line << " => " << answer(r);
    }
    if (!r.note.empty()) {
        line << " [" << displayText(r.note) << ']';
    }
    return line.str();
}

GoldenTrace::GoldenTrace(std::string path, bool update) : m_path(std::move(path)), m_update(update) {}

bool GoldenTrace::open() {
    // Cleared so that a value left by earlier code cannot pass for the reason of a failure below.
    errno = 0;
    if (m_update) {
        // The file takes its place when the session has ended: one that stops half-way leaves
        // the old golden trace as it was.
        if (writtenInPlace(m_path)) {
            m_out.open(filePath(m_path), std::ios::binary | std::ios::trunc);
            if (!m_out) {
                m_problem = "cannot write the golden trace '" + m_path + "'" + because(systemReason());
            }
        } else {
            std::string problem;
            m_temporary = TemporaryFile::createFor(m_path, problem);
            if (!m_temporary) {
                m_problem = "cannot write the golden trace '" + m_path + "': " + problem;
            }
        }
        if (m_problem.empty()) {
            // With a temporary file this only fills m_pending; in place it is handed to the stream
            // at once, and a failure there reaches the return below through m_problem. The leading
            // '#' makes a later comparison skip the line.
            put(std::string(kGoldenHeader) + '\n');
        }
        return m_problem.empty();
    }
    std::error_code ignored;
    // On some platforms a directory opens for reading without an error, so it is refused by name
    // here. If the check itself fails it answers false, and the open below reports the trouble.
    if (std::filesystem::is_directory(filePath(m_path), ignored)) {
        m_problem = "cannot read the golden trace '" + m_path + "' (it is a directory)";
        return false;
    }
    m_in.open(filePath(m_path), std::ios::binary);
    if (!m_in) {
        m_problem = "cannot read the golden trace '" + m_path + "'" + because(systemReason());
    }
    return m_problem.empty();
}

// False has two meanings: the file has ended when m_problem is empty, and reading failed when it
// is set. Callers must tell them apart before they treat the answer as the end.
bool GoldenTrace::readExpected(Line &line) {
    std::string text;
    errno = 0;
    std::streambuf *const in = m_in.rdbuf();
    while (m_problem.empty()) {
        // One line, read no further than the longest a session writes: a file that is no golden
        // trace (one endless line, zero bytes) is refused before it fills memory.
        text.clear();
        int c = in->sbumpc();
        // The end of the file counts only at the start of a line, so a last line without '\n' is
        // still returned.
        if (c == std::char_traits<char>::eof()) {
            break;
        }
        bool too_long = false;
        for (; c != std::char_traits<char>::eof() && c != '\n'; c = in->sbumpc()) {
            if (text.size() > kGoldenLineLimit) {
                too_long = true;
                break;
            }
            text.push_back(static_cast<char>(c));
        }
        ++m_file_line;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back(); // a file checked out with CR LF reads the same
        }
        const std::string at =
            "the golden trace '" + m_path + "' is no golden trace at line " + std::to_string(m_file_line) + ": ";
        if (too_long) {
            m_problem = at + "the line is longer than " + std::to_string(kGoldenLineLimit / 1024) +
                        " KiB, longer than any line a session writes; it starts " + excerpt(text);
            return false;
        }
        if (text.empty() || text[0] == '#') {
            continue;
        }
        // The cast matters where char is signed: the byte 0xc3 of a UTF-8 character would be -61
        // there, less than 0x20, and would be refused as a control byte.
        const auto control = std::find_if(text.begin(), text.end(), [](char b) {
            return (static_cast<unsigned char>(b) < 0x20 && b != '\t') || b == '\x7f';
        });
        if (control != text.end()) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(static_cast<unsigned char>(*control)));
            m_problem = at + "it holds the byte " + code + ", which a golden trace writes escaped: " + excerpt(text);
            return false;
        }
        line = {m_file_line, std::move(text)};
        return true;
    }
    if (!m_problem.empty()) {
        return false;
    }
    if (m_in.bad()) {
        m_problem = "cannot read the golden trace '" + m_path + "'" + because(systemReason());
    }
    return false;
}

void GoldenTrace::add(const CallRecord &record) {
    if (!m_problem.empty()) {
        return;
    }
    std::string text = formatGolden(record);
    // Counted before the comparison, so m_calls is the number of the call in hand, starting at 1.
    ++m_calls;
    if (m_update) {
        put(text + '\n');
        return;
    }
    // After the first difference the two sides are not lined up again. Three more calls are kept
    // and later ones are only counted; the file's own following lines wait for finish().
    if (m_differs) {
        if (m_actual.size() <= kFollowingLines) {
            m_actual.push_back({m_calls, std::move(text)});
        }
        return;
    }
    Line expected;
    if (!readExpected(expected)) {
        // The file ended before the session did. m_expected stays empty, which difference() reads
        // as the golden trace having ended at this call.
        if (m_problem.empty()) {
            m_differs = true;
            m_expected_ended = true;
            m_actual.push_back({m_calls, std::move(text)});
        }
        return;
    }
    if (expected.text != text) {
        m_differs = true;
        m_expected.push_back(std::move(expected));
        m_actual.push_back({m_calls, std::move(text)});
        return;
    }
    // These entries carry line numbers of the file, not call numbers. A fourth entry pushes out
    // the oldest.
    m_context.push_back(std::move(expected));
    if (m_context.size() > kContextLines) {
        m_context.pop_front();
    }
}

void GoldenTrace::put(const std::string &text) {
    if (!m_problem.empty()) {
        return;
    }
    if (!m_temporary) {
        errno = 0;
        // The stream has a buffer of its own, so a failed write may show only at a later call, or
        // when finish() closes the stream.
        m_out << text;
        if (!m_out) {
            m_problem = "cannot write the golden trace '" + m_path + "'" + because(systemReason());
        }
        return;
    }
    m_pending += text;
    constexpr std::size_t kPiece = 64 * 1024;
    // Less than 64 KiB stays in m_pending until finish() writes it out.
    if (m_pending.size() >= kPiece) {
        flushPending();
    }
}

// Needs m_temporary to be set. After a failure the pending text is kept but not tried again, since
// m_problem stops both put() and finish().
bool GoldenTrace::flushPending() {
    std::string problem;
    if (!m_temporary->write(m_pending.data(), m_pending.size(), problem)) {
        m_problem = "cannot write the golden trace '" + m_path + "': " + problem;
        return false;
    }
    m_pending.clear();
    return true;
}

// Does nothing when add() has already met the end of the file. A failed read also ends the loop,
// and finish() then answers Failed because m_problem is set.
void GoldenTrace::readFollowing() {
    while (!m_expected_ended && m_expected.size() <= kFollowingLines) {
        Line line;
        if (!readExpected(line)) {
            m_expected_ended = true;
            break;
        }
        m_expected.push_back(std::move(line));
    }
}

GoldenTrace::Outcome GoldenTrace::finish() {
    if (m_update) {
        errno = 0;
        if (m_problem.empty() && m_out.is_open()) {
            // Closing writes out what the stream still holds, so the state is tested after it and
            // not before.
            m_out.close();
            if (m_out.fail()) {
                m_problem = "cannot write the golden trace '" + m_path + "'" + because(systemReason());
            }
        }
        std::string problem;
        // The pending text must be written before the commit, or the new file would lack its end.
        // flushPending() sets m_problem itself while commit() fills only `problem`, so the test
        // inside keeps the first message from being overwritten.
        if (m_problem.empty() && m_temporary && (!flushPending() || !m_temporary->commit(problem))) {
            if (m_problem.empty()) {
                m_problem = "cannot write the golden trace '" + m_path + "': " + problem;
            }
        }
        m_temporary.reset();
        return m_problem.empty() ? Outcome::Same : Outcome::Failed;
    }
    if (m_problem.empty() && !m_differs) {
        Line expected;
        // All calls agreed, but a line left in the file means the session made too few. With five
        // calls against six lines, m_actual stays empty and difference() names call 6.
        if (readExpected(expected)) {
            m_differs = true;
            m_expected.push_back(std::move(expected));
        }
    }
    if (m_problem.empty() && m_differs) {
        // Calls stop coming at the end of the session: fewer than were wanted means there were no more.
        m_actual_ended = m_actual.size() <= kFollowingLines;
        readFollowing();
    }
    if (!m_problem.empty()) {
        return Outcome::Failed;
    }
    return m_differs ? Outcome::Differs : Outcome::Same;
}

std::string GoldenTrace::difference() const {
    if (!m_differs) {
        return {};
    }
    std::ostringstream out;
    const std::size_t call = m_actual.empty() ? m_calls + 1 : m_actual.front().number;
    out << "the calls differ from the golden trace '" << displayText(m_path) << "' at call " << call;
    if (m_expected.empty()) {
        // m_expected is empty only when the file ended before this call, so a difference at call 2
        // means that the file holds 1 call.
        out << " (the golden trace holds " << call - 1 << (call == 2 ? " call)" : " calls)");
    } else {
        out << " (line " << m_expected.front().number << " of the file)";
    }
    out << ":\n";
    for (const Line &line : m_context) {
        out << "    line " << line.number << ":  " << line.text << '\n';
    }
    out << "  expected: " << (m_expected.empty() ? "(the golden trace ends)" : m_expected.front().text) << '\n';
    out << "  actual:   " << (m_actual.empty() ? "(no more calls)" : m_actual.front().text) << '\n';
    // The section also appears when the file ends right after the differing line. With m_expected
    // empty, the "expected" line above has already said so. Entry 0 is printed there too, so the
    // loop starts at 1.
    if (m_expected.size() > 1 || (!m_expected.empty() && m_expected_ended)) {
        out << "  then expected:\n";
        for (std::size_t k = 1; k < m_expected.size(); ++k) {
            out << "    line " << m_expected[k].number << ":  " << m_expected[k].text << '\n';
        }
        if (m_expected_ended) {
            out << "    (the golden trace ends)\n";
        }
    }
    if (m_actual.size() > 1 || (!m_actual.empty() && m_actual_ended)) {
        out << "  then actual:\n";
        for (std::size_t k = 1; k < m_actual.size(); ++k) {
            out << "    call " << m_actual[k].number << ":  " << m_actual[k].text << '\n';
        }
        if (m_actual_ended) {
            out << "    (no more calls)\n";
        }
    }
    out << "  (--golden-update writes this session's calls as the new golden trace)";
    return out.str();
}

} // namespace modhost
