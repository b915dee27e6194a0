/*
 * Wraps every process call of a session's audio instance in two watch callbacks. The one before
 * the call copies the input samples and fills the outputs with two marker patterns; the one after
 * it compares the buffers with the copies and markers. The two share the copies, the end of the
 * checked span and running flags about how well-behaved the inputs have been, so they must run as
 * a pair with the same offset and frames. The first mismatch is reported to the instance as a
 * fault, and both callbacks then return at once.
 */
#include "instance/AudioJudge.h"

#include "trace/TraceFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace modhost {

namespace {

// NaN patterns with payloads that no arithmetic makes from finite numbers.
constexpr uint32_t kUnwritten = 0x7FC5A5A5u;
// Bit 22 is clear, which makes this one a signalling NaN: it may only be moved as bits, never as a
// float.
constexpr uint32_t kGuard = 0x7FA3C3C3u;
constexpr int32_t kBufferFrames = AudioInstance::kMaxBlockFrames + AudioInstance::kGuardFrames;

// Samples are filled and compared as bit patterns: on x87 a load of a signalling NaN makes it
// quiet.
uint32_t bitsAt(const float *sample) {
    uint32_t b;
    std::memcpy(&b, sample, sizeof b);
    return b;
}
float floatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
// An exponent field of all ones means infinity or NaN.
bool finiteBits(uint32_t bits) { return (bits & 0x7F800000u) != 0x7F800000u; }
// Finite and from -1 to 1: what a sample input carries in a host's normal work.
bool fullScaleBits(uint32_t bits) { return (bits & 0x7FFFFFFFu) <= 0x3F800000u; }
// 0, or from 1e-20 up to `most` in size.
bool ordinaryBits(uint32_t bits, float most) {
    // A NaN fails every comparison here and so counts as not ordinary; 1e-30 fails too, being
    // neither 0 nor at least 1e-20.
    const float x = std::fabs(floatOf(bits));
    return x == 0.0f || (x >= 1e-20f && x <= most);
}
bool subnormalBits(uint32_t bits) { return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0; }
// The sign bit is masked off, so -0 counts as silence as well.
bool zeroBits(uint32_t bits) { return (bits & 0x7FFFFFFFu) == 0; }

} // namespace

// The watch holds `this`, and the instance keeps a single pair of them: a later setProcessWatch
// replaces this judge's.
AudioJudge::AudioJudge(Session &session) : m_session(session) {
    m_session.audio().setProcessWatch([this](int32_t offset, int32_t frames) { before(offset, frames); },
                                      [this](int32_t offset, int32_t frames) { after(offset, frames); });
}

// Takes back the callbacks that point at this object; the session must therefore outlive the
// judge.
AudioJudge::~AudioJudge() { m_session.audio().setProcessWatch(nullptr, nullptr); }

// Reads the values the user-interface side holds, not the audio side's. Pins without a host pin of
// their own, or with no value held, do not count against the result.
bool AudioJudge::floatInputs(bool ordinary) const {
    for (const AudioPin &p : m_session.engine().pins()) {
        if (p.host_pin >= 0 && p.input() && p.description.datatype == DT_FLOAT) {
            const HostPin *held = m_session.gui().pin(p.host_pin);
            if (held != nullptr && !(ordinary ? ordinaryBits(held->bits, 1e20f) : finiteBits(held->bits))) {
                return false;
            }
        }
    }
    return true;
}

void AudioJudge::before(int32_t offset, int32_t frames) {
    // after() has the same test, so a stretch skipped here is not compared with stale copies
    // there.
    if (m_found || offset < 0 || frames < 0 || offset + frames > AudioInstance::kMaxBlockFrames) {
        return;
    }
    const std::vector<AudioPin> &pins = m_session.engine().pins();
    m_inputs.resize(pins.size());
    // For offset 100 and 50 frames the stretch is 100 to 149 and the guards 150 to 213, so the end
    // is 214.
    m_span_end = std::min(offset + frames + AudioInstance::kGuardFrames, kBufferFrames);
    // Another record means another instance, whose state has not yet seen any input: its history
    // starts afresh.
    if (m_session.audio().record() != m_instance) {
        m_instance = m_session.audio().record();
        m_clean = m_ordinary = true;
    }
    // Both flags only fall, until the record changes, and m_ordinary never stays true once m_clean
    // is false.
    m_clean = m_clean && floatInputs(false);
    m_ordinary = m_ordinary && m_clean && floatInputs(true);
    m_inputs_silent = true;
    for (const AudioPin &p : pins) {
        if (!p.sample()) {
            continue;
        }
        float *b = m_session.audio().pinBuffer(p.audio_index).data();
        if (p.input()) {
            std::vector<uint32_t> &copy = m_inputs[static_cast<std::size_t>(p.audio_index)];
            copy.resize(static_cast<std::size_t>(m_span_end - offset));
            std::memcpy(copy.data(), b + offset, copy.size() * sizeof(uint32_t));
            for (int32_t i = 0; i < frames; ++i) {
                const uint32_t bits = copy[static_cast<std::size_t>(i)];
                // Infinities and NaNs have patterns above that of 1.0 once the sign is masked, so
                // this one test rejects them too.
                m_clean = m_clean && fullScaleBits(bits);
                m_ordinary = m_ordinary && m_clean && ordinaryBits(bits, 1.0f);
                m_inputs_silent = m_inputs_silent && zeroBits(copy[static_cast<std::size_t>(i)]);
            }
        } else {
            for (int32_t i = offset; i < m_span_end; ++i) {
                // Only samples from the offset on are overwritten, so the output of earlier
                // stretches in the block survives. Guards laid over the next stretch are replaced
                // when its own call is prepared.
                std::memcpy(b + i, i < offset + frames ? &kUnwritten : &kGuard, sizeof(uint32_t));
            }
        }
    }
}

// Sets m_found, which ends the judgement; callers return straight after it, so one fault at most
// is kept.
void AudioJudge::report(const AudioPin &pin, int32_t sample, int32_t offset, int32_t frames, const std::string &what) {
    m_found = true;
    m_session.audio().sampleFault("samples", displayText(pin.description.name) + ": sample " + std::to_string(sample) +
                                                 " of the buffers, in the process call for samples " +
                                                 std::to_string(offset) + " to " + std::to_string(offset + frames - 1) +
                                                 ", " + what);
}

void AudioJudge::after(int32_t offset, int32_t frames) {
    if (m_found || offset < 0 || frames < 0 || offset + frames > AudioInstance::kMaxBlockFrames) {
        return;
    }
    const std::vector<AudioPin> &pins = m_session.engine().pins();
    const bool every_pin = m_session.audio().pinCount() >= static_cast<int32_t>(m_session.pins().size());
    // A value may have changed at an event inside the block.
    m_clean = m_clean && floatInputs(false);
    m_ordinary = m_ordinary && m_clean && floatInputs(true);
    const bool judge_finite = m_clean;
    for (const AudioPin &p : pins) {
        // m_inputs still has the size before() gave it; an index past that has no copy to compare
        // with.
        if (!p.sample() || static_cast<std::size_t>(p.audio_index) >= m_inputs.size()) {
            continue;
        }
        const float *b = m_session.audio().pinBuffer(p.audio_index).data();
        if (p.input()) {
            const std::vector<uint32_t> &copy = m_inputs[static_cast<std::size_t>(p.audio_index)];
            for (int32_t i = offset; i < m_span_end && static_cast<std::size_t>(i - offset) < copy.size(); ++i) {
                const uint32_t was = copy[static_cast<std::size_t>(i - offset)];
                // Compared as bits, since a NaN input would differ from itself as a float.
                if (bitsAt(b + i) != was) {
                    report(p, i, offset, frames,
                           "was " + floatText(floatOf(was)) + " and is " + floatText(b[i]) +
                               " after it: a module does not write its input buffers");
                    return;
                }
            }
            continue;
        }
        for (int32_t i = offset; i < offset + frames; ++i) {
            const uint32_t bits = bitsAt(b + i);
            if (bits == kUnwritten) {
                if (every_pin) {
                    report(p, i, offset, frames,
                           "still holds the NaN pattern the host filled it with: every output sample of a "
                           "process call must be written in it");
                    return;
                }
                // Must skip the tests below: the marker is itself a NaN and would be taken for a
                // non-finite output.
                continue;
            }
            if (judge_finite && !finiteBits(bits)) {
                report(p, i, offset, frames,
                       "is " + floatText(b[i]) +
                           " while every input sample has been within full scale and every float input finite: outputs "
                           "stay finite");
                return;
            }
            // Silence is judged for this stretch alone, while m_ordinary covers everything since
            // the instance opened, because a filter's tail may still be fading from earlier input.
            if (m_ordinary && m_inputs_silent && subnormalBits(bits)) {
                report(p, i, offset, frames,
                       "is the subnormal number " + floatText(b[i]) +
                           " while every input is silent after inputs of ordinary sizes: flush small values to 0");
                return;
            }
        }
        for (int32_t i = offset + frames; i < m_span_end; ++i) {
            if (bitsAt(b + i) != kGuard) {
                // With offset 100 and 50 frames, a write at sample 152 is told as 3 past the last
                // one.
                report(p, i, offset, frames,
                       "was written, " + std::to_string(i - offset - frames + 1) +
                           " past the call's last sample: a process call writes only its own samples");
                return;
            }
        }
    }
}

} // namespace modhost
