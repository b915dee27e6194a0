// The one line a child that ran a check (or a fuzz case) prints on standard output, and what the
// runner makes of the child's ending:
//
//   modhost-check-result {"status":"failed","details":"...","trace_tail":["...", ...]}
//
// A child that ended normally (exit status 0) having printed exactly one such line reports that
// outcome. Anything else is `crashed`: no line or more than one, a line that cannot be read, a
// signal, a non-zero exit status (3 on Windows is what abort() and a failed assertion end with);
// a child that ran past its time limit is `timed-out`, whether it ended itself there (with
// kCheckTimedOutStatus, having said where it was) or was ended. Either carries the end of its
// standard error.
#ifndef MODHOST_VALIDATE_RESULTLINE_H
#define MODHOST_VALIDATE_RESULTLINE_H

#include "harness/Check.h"
#include "platform/ChildProcess.h"

#include <cstddef>
#include <string>

namespace modhost::harness {

constexpr char kResultLinePrefix[] = "modhost-check-result ";
// The exit status of a check's child that ended itself at the check's time limit.
constexpr int kCheckTimedOutStatus = 97;

// The line for `outcome`, without the newline.
std::string formatResultLine(const Outcome &outcome);
// What a child's ending says about the check it ran.
Outcome outcomeOfChild(const ChildResult &child);
// The last `limit` bytes of `text` or a little fewer, starting at a line when one starts near the
// cut, with a note of what was left out before.
std::string tailOf(const std::string &text, std::size_t limit = 4096);

} // namespace modhost::harness

#endif
