// Script: the commands of a modhost session, one a line, from a file, standard input or a prompt.
//
//   set PIN VALUE     a number for a float or integer pin, a quoted text ("a\n\x41") for a text pin
//   pulse PIN         set it to 1, then to 0
//   show [PIN]        the values the host holds
//   expect PIN VALUE  the value the host must hold now
//   process N         N blocks of the audio side
//   trace on|off      show the calls crossing the boundary
//   help, quit
// PIN is a pin's name or index. `#` starts a comment.
#ifndef MODHOST_SCRIPT_H
#define MODHOST_SCRIPT_H

#include "Session.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace modhost {

class Script {
  public:
    Script(Session &session, std::ostream &out, std::ostream &err, std::function<void(bool)> set_trace);

    enum class Result { Ok, ExpectFailed, Error, Quit };
    // Runs one line. `where` is "file:line" for messages.
    Result runLine(const std::string &line, const std::string &where);
    // Runs every line of `in`; stops at the first error unless `interactive` (then prompts).
    // Answers the exit status: 0, 1 (an expect failed) or 2 (a script error).
    int run(std::istream &in, const std::string &name, bool interactive);

  private:
    int32_t pinArgument(const std::string &word);
    void show(int32_t pin);
    std::string valueText(int32_t pin) const;

    Session &m_session;
    std::ostream &m_out;
    std::ostream &m_err;
    std::function<void(bool)> m_set_trace;
};

// Parses a quoted text with C escapes (\n \t \r \0 \\ \" \xHH). Answers false for a bad literal.
bool parseQuoted(const std::string &literal, std::string &text, std::string &problem);

} // namespace modhost

#endif
