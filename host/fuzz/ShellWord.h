// Texts printed for a person to paste: a command line's words quoted for a POSIX shell, and paths
// joined with the separator their folder already uses.
#ifndef MODHOST_FUZZ_SHELLWORD_H
#define MODHOST_FUZZ_SHELLWORD_H

#include <string>

namespace modhost::fuzz {

// `text` as one word of a POSIX shell's command line: as it is when it holds only characters no
// shell treats specially, else in single quotes (a single quote within as '\'').
std::string shellWord(const std::string &text);
// `folder` and `name` joined with the separator the folder uses (on Windows a backslash where it
// uses backslashes alone), so that a printed path never mixes the two.
std::string joinPath(const std::string &folder, const std::string &name);

} // namespace modhost::fuzz

#endif
