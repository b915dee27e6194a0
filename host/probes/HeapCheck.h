// HeapCheck: whether the process's heaps still hold together after a module has run in it. A
// module that writes past the blocks it allocated breaks the records of the heap it shares with
// the host; Windows looks at them only when asked, so a heap broken that way may otherwise show
// only later, as a failure that looks like the host's own (a pin it no longer knows, memory it
// cannot get).
#ifndef MODHOST_HEAPCHECK_H
#define MODHOST_HEAPCHECK_H

namespace modhost {

// False once a heap of the process no longer validates (Windows: HeapValidate of every heap).
// Elsewhere always true: the C library's own checks end the process with abort() when they find
// its heap broken ("free(): invalid pointer").
bool heapsHoldTogether();

// What modhost writes on standard error, before it ends with the status of a module's crash, when
// the heap no longer holds together.
inline constexpr char kHeapBrokenMessage[] = "modhost: the module's memory fault broke the host's heap";

} // namespace modhost

#endif
