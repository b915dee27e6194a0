// DirectProcess: an audio-side instance's process entry called straight through its record, block
// after block at offset 0, on the host's sample buffers as they stand: no signal fills them, no
// trace records the calls, no event or `at` command is looked for. This is what `modhost bench`
// times and what the check for subnormal arithmetic watches: the module's own work alone. The
// sample clock moves on by each block, and every call runs inside a CallScope, so a module that
// calls the host from its process entry is answered as it is in a session.
#ifndef MODHOST_INSTANCE_DIRECTPROCESS_H
#define MODHOST_INSTANCE_DIRECTPROCESS_H

#include "instance/AudioInstance.h"

#include <cstdint>

namespace modhost {

class DirectProcess {
  public:
    explicit DirectProcess(AudioInstance &audio) : m_audio(audio) {}
    DirectProcess(const DirectProcess &) = delete;
    DirectProcess &operator=(const DirectProcess &) = delete;

    // Whether the instance is open and holds a process entry.
    bool ready() const;
    // `count` blocks of `frames` frames (at most AudioInstance::kMaxBlockFrames); the entry is read
    // afresh for each, as the host does. Stops early when the entry becomes null.
    void run(int32_t frames, int64_t count);
    // The same loop, the same scope and the same clock, around an empty process entry of the host's
    // own: what the loop itself costs a block.
    void runEmpty(int32_t frames, int64_t count);
    // One block between clearing the processor's denormal-operand flags and reading them: whether
    // the module computed on a subnormal number in it (probes/FloatFlags.h; always false where
    // the flags cannot be read).
    bool runWatched(int32_t frames);

  private:
    AudioInstance &m_audio;
};

} // namespace modhost

#endif
