// Prompt: the LineSource of `modhost run` when a person types at a terminal.
//
// Where the build has libedit (MODHOST_HAVE_LIBEDIT: Linux with Debian's libedit-dev for the
// target), the prompt edits the line (emacs keys, the user's ~/.editrc), recalls earlier lines with
// Up and Down, keeps the last 1000 of them in $HOME/.modhost_history across sessions, and completes
// with Tab what the table of script commands (script/ScriptCommands.h) says may stand there: a
// command (first word, or after `at SAMPLE` one that `at` runs), a pin name (the first argument of
// set, pulse, show, expect) or one of the words a command takes (trace on|off). Elsewhere (win32, or a 32-bit Linux
// build without the i386 libedit) it prints "modhost> " and reads plain lines from std::cin.
//
// Ctrl-C while a prompt waits drops the line typed so far: next() answers Cancelled and the next
// call prompts afresh. The prompt catches SIGINT only while next() waits, and puts back whatever
// handled it before when next() returns, so Ctrl-C while a command runs still ends the program.
#ifndef MODHOST_PROMPT_H
#define MODHOST_PROMPT_H

#include "script/LineSource.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace modhost {

// The prompt on the terminal of standard input. With libedit it reads standard input and draws on
// standard output itself (`out` is flushed before each prompt, so the session's output shows above
// it, and carries the prompt's notes, such as a history file it cannot write); without, it is
// makePlainPrompt(std::cin, out). `pin_names` are the words Tab offers for a pin.
std::unique_ptr<LineSource> makePrompt(std::vector<std::string> pin_names, std::ostream &out);

// The prompt without line editing: prints "modhost> " on `out`, then reads one line of `in` (a
// trailing '\r' dropped). Ctrl-C cancels the line as above where the terminal driver discards
// what was typed with it (POSIX); on Windows it cancels when the console reports it in time.
std::unique_ptr<LineSource> makePlainPrompt(std::istream &in, std::ostream &out);

// Whether makePrompt edits lines in this build (libedit was found).
bool promptEditsLines();

// What Tab does to the word before the cursor, for the text `before_cursor` (the line from its
// start to the cursor).
struct Completion {
    std::size_t word_start = 0;       // where the word starts in before_cursor
    std::string word;                 // the new word: the one choice and a space, or the longest
                                      // prefix all choices share; the word as typed when neither helps
    std::vector<std::string> choices; // when more than one word fits: all of them, sorted
};
Completion completeWord(const std::string &before_cursor, const std::vector<std::string> &pin_names);

} // namespace modhost

#endif
