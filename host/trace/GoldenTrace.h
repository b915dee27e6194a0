// GoldenTrace: a session's calls held against a file of the calls it made before, or written to
// that file, in a form that is the same on every run and every target: one line a call, with
// every opcode, index, value, option, pin, text, note and answer, and nothing that changes between
// runs (addresses, pointers, the host's handles).
//
// Lines are compared as the calls come and nothing but a few lines of context is kept, so a
// session of any length costs the same memory. A write or read that fails is remembered, never
// thrown: calls reach the golden trace from within the host's own calls into the module.
#ifndef MODHOST_GOLDENTRACE_H
#define MODHOST_GOLDENTRACE_H

#include "platform/TemporaryFile.h"
#include "trace/CallTrace.h"
#include "trace/TraceOutput.h"

#include <cstddef>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace modhost {

// "1 gui->host op=7 GAM_GET_PIN_TEXT index=0 pin="IO_TEXT" value=0 option=0 => "hi" (2 bytes)":
// the call's depth, direction, opcode and name, its arguments and its answer. An address is shown
// as "(address)" ("(record)" for makeModule's), or "null" when it is 0; makeModule's host handle
// is left out. A text shows whole up to the kTextKept bytes a record keeps, then its length.
std::string formatGolden(const CallRecord &record);

// The first line of a golden trace file: what the file is.
extern const char *const kGoldenHeader;

class GoldenTrace : public TraceSink {
  public:
    // Compares the calls with the golden trace in `path`, or writes them to it when `update`.
    GoldenTrace(std::string path, bool update);
    GoldenTrace(const GoldenTrace &) = delete;
    GoldenTrace &operator=(const GoldenTrace &) = delete;

    bool updating() const { return m_update; }
    const std::string &path() const { return m_path; }
    // Opens the file: for a comparison to read (an input, opened before the library is), for an
    // update to create or replace (an output, once every input is open). False when it cannot:
    // see problem().
    bool open();
    void add(const CallRecord &record) override;

    enum class Outcome {
        Same,    // the calls were those of the file, or the file was written
        Differs, // the calls differ from the file's: difference() shows where
        Failed   // the file could not be read or written: problem() says why
    };
    // Ends the comparison (the file must end with the calls) or writes the file out.
    Outcome finish();
    // The first call that differs, with the lines before and after it and their numbers.
    std::string difference() const;
    const std::string &problem() const { return m_problem; }

  private:
    struct Line {
        std::size_t number; // a line of the file, or a call counted from 1
        std::string text;
    };
    // The golden file's next call line, skipping comments; false at its end.
    bool readExpected(Line &line);
    void readFollowing();
    // An update's text: kept, and written to the temporary file in large pieces.
    void put(const std::string &text);
    bool flushPending();

    std::string m_path;
    bool m_update;
    std::ofstream m_out;                        // an update written in place (a device, a pipe)
    std::unique_ptr<TemporaryFile> m_temporary; // else the update's file until it is complete
    std::string m_pending;
    std::ifstream m_in;
    std::size_t m_file_line = 0;
    std::size_t m_calls = 0;
    std::string m_problem;
    // Before a difference: the last calls that agreed; from it on, the lines of each side.
    std::deque<Line> m_context;
    bool m_differs = false;
    std::vector<Line> m_expected, m_actual;
    bool m_expected_ended = false, m_actual_ended = false;
};

} // namespace modhost

#endif
