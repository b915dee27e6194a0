// LineSource: where a session's commands come from, one line at a time: a script file, standard
// input, or an interactive prompt. Script reads through it and knows nothing of which.
#ifndef MODHOST_LINESOURCE_H
#define MODHOST_LINESOURCE_H

#include <string>

namespace modhost {

class LineSource {
  public:
    virtual ~LineSource() = default;

    enum class Status {
        Line,      // `line` holds the next line, without its end-of-line bytes
        End,       // no more lines
        Cancelled, // the person at the prompt dropped the line (Ctrl-C); ask again
        Error      // the source cannot be read on; problem() says why
    };
    virtual Status next(std::string &line) = 0;
    // Why the last next() answered Error, in a person's words.
    virtual std::string problem() const { return {}; }
    // A person types the lines: Script then carries on after a bad line instead of stopping.
    virtual bool interactive() const { return false; }
};

} // namespace modhost

#endif
