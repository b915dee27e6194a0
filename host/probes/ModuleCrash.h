// ModuleCrash: how a process that hosts a module ends when the module crashes or aborts. Left to
// the system, the ending differs by platform (a signal on Linux; on Windows an exception code, or
// 3 for abort(), which collide with modhost's own exit statuses). With these handlers it is the
// same everywhere: a short message on standard error, then the given status.
#ifndef MODHOST_MODULECRASH_H
#define MODHOST_MODULECRASH_H

namespace modhost {

// From now on a crash (Linux: SIGSEGV, SIGBUS, SIGILL, SIGFPE; Windows: an access violation or any
// other exception no one handles) ends the process with `crash_status`, and abort() with
// `abort_status`. A handler already installed for a crash signal (a sanitizer's, whose report
// says more) is left in place.
void endOnModuleCrash(int crash_status, int abort_status);

// What a crash report adds about where the process was: `note` writes its lines through `say`,
// from a crash handler, so it allocates nothing, takes no lock and only reads what it finds.
// Null for nothing.
using CrashNote = void (*)(void (*say)(const char *text));
void setCrashNote(CrashNote note);
// Writes the note on standard error now (for a crash handler of another's).
void sayCrashNote();
// From now on a crash or abort() writes the note on standard error and then ends the process as it
// would have without it (Linux: by the same signal). A handler already installed (a sanitizer's)
// is left in place. Windows: abort() only; an exception filter of the caller's calls sayCrashNote.
void noteOnCrash();

} // namespace modhost

#endif
