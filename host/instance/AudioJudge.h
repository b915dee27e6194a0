// AudioJudge: the host's judgement of what every process call does to the sample buffers, as the
// fuzzer's sessions ask for it (`judge on`).
//
// Around each process call of the stretch [offset, offset + frames) it fills the outputs' samples
// of the stretch with a NaN pattern and the kGuardFrames samples after it with another, and keeps
// a copy of the inputs over the same span; after the call it holds the module to the rules of its
// samples:
// - every output sample of the stretch is written (only where the instance was given every pin
//   it describes: with fewer, a module may rightly process nothing);
// - no sample after the stretch is written, in any output, and no input sample at all;
// - outputs are finite while every input sample and every float input the audio side reads has
//   been finite, and every input sample within full scale (-1 to 1), since the instance opened
//   (a module's state may rightly keep a NaN it was given, or the overflow of a huge input);
// - outputs hold no subnormal number while every input sample of the stretch is 0, and since the
//   instance opened every input sample has been 0 or from 1e-20 to 1 in size and every float
//   input 0 or from 1e-20 to 1e20 (a tiny input times a gain is rightly subnormal).
// The first broken rule becomes a module fault of the instance (rule "samples"); the judgement
// then stops for the session.
#ifndef MODHOST_AUDIOJUDGE_H
#define MODHOST_AUDIOJUDGE_H

#include "instance/Session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace modhost {

class AudioJudge {
  public:
    explicit AudioJudge(Session &session);
    ~AudioJudge();
    AudioJudge(const AudioJudge &) = delete;
    AudioJudge &operator=(const AudioJudge &) = delete;

    // Whether a fault was found (and reported).
    bool found() const { return m_found; }

  private:
    void before(int32_t offset, int32_t frames);
    void after(int32_t offset, int32_t frames);
    void report(const AudioPin &pin, int32_t sample, int32_t offset, int32_t frames, const std::string &what);
    // Whether every float input the audio side reads is finite; and ordinary (0, or from 1e-20 to
    // 1e20 in size).
    bool floatInputs(bool ordinary) const;

    Session &m_session;
    std::vector<std::vector<uint32_t>> m_inputs; // the copies, one an audio-side input pin
    int32_t m_span_end = 0;                      // the copies' and guards' end in the buffers
    const void *m_instance = nullptr;            // the instance the judgement of finite samples began with
    bool m_clean = true;                         // inputs and float inputs finite and full scale since it opened
    bool m_ordinary = true;                      // and of ordinary sizes
    bool m_inputs_silent = true;
    bool m_found = false;
};

} // namespace modhost

#endif
