// StreamLineSource: the lines of a script file or of standard input, read as the bytes they are.
//
// A line ends at '\n', and a '\r' just before it is dropped, so LF and CR LF scripts read alike on
// every target; no other byte is special (a 0x1A or a zero byte is part of its line, as on Linux).
// A UTF-8 byte-order mark at the start of the first line is dropped. The last line needs no '\n'.
// A line longer than the limit (kLineLimit, 1 GiB) is an error, found before more than the limit
// is held; reading is linear in the length of the input.
#ifndef MODHOST_STREAMLINESOURCE_H
#define MODHOST_STREAMLINESOURCE_H

#include "script/LineSource.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace modhost {

class StreamLineSource : public LineSource {
  public:
    static constexpr std::size_t kLineLimit = std::size_t{1} << 30;

    // The lines of `in`, which outlives the source. Bytes are taken as `in`'s buffer holds them,
    // so a line is answered as soon as it has arrived (a pipe needs no more input behind it). For
    // the process's standard input use openScript("-"): std::cin has no buffer of its own and is
    // in text mode on Windows.
    explicit StreamLineSource(std::istream &in, std::size_t limit = kLineLimit);
    // The lines of an open file descriptor, read in binary mode; the source closes it when it
    // owns it.
    StreamLineSource(int descriptor, bool owns_descriptor, std::size_t limit = kLineLimit);
    ~StreamLineSource() override;
    StreamLineSource(const StreamLineSource &) = delete;
    StreamLineSource &operator=(const StreamLineSource &) = delete;

    Status next(std::string &line) override;
    std::string problem() const override { return m_problem; }

  private:
    // Reads what is there (at least one byte unless at the end) into m_buffer; answers the count,
    // 0 at the end, or -1 (with m_problem) where reading failed.
    long refill();
    // Reads up to the end of the next line into `line` or into m_pieces, `length` bytes in all:
    // answers Line (`terminated` where a '\n' ended it), End before a line starts, or Error.
    // Throws std::bad_alloc.
    Status gather(std::string &line, std::size_t &length, bool &terminated);
    // Answers Error with `problem`, from now on, and keeps no part of the line.
    Status fail(std::string &line, std::string problem);

    std::istream *m_in = nullptr;
    int m_descriptor = -1;
    bool m_owns_descriptor = false;
    std::size_t m_limit;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0, m_end = 0;
    std::vector<std::string> m_pieces; // a line that runs past the buffer, so far
    bool m_first = true;
    bool m_ended = false;
    bool m_failed = false;
    std::string m_problem;
};

// The source that modhost's SCRIPT names: a file's path, or "-" for standard input, read from
// `standard_input` (when that is std::cin, straight from the process's standard input, in binary
// mode on Windows). A path that names a directory or nothing readable answers null and sets
// `problem`: "cannot read script 'x': it is a directory", "cannot read script 'x': No such file or
// directory". Files, pipes and character devices are read.
std::unique_ptr<StreamLineSource> openScript(const std::string &path_or_dash, std::istream &standard_input,
                                             std::string &problem);

} // namespace modhost

#endif
