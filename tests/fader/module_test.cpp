// zr_Fader's audio side in this process, under a small host of the test's own that does what the
// protocol asks of a host: writes the value addresses, delivers status events at their sample
// with the block split there, and runs a scheduled member when its time comes. What it checks is
// what a host sees: the statuses the fader tells of its outputs, its process-function swaps and
// the samples.
#include "Fader.h"
#include "stub_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace fader;

class Host {
  public:
    static constexpr int32_t kFrames = 4096;

    Host() {
        stub.answerWith([this](const testing_support::StubCall &c) { return answer(c); });
        fader = new Fader(testing_support::StubHost::callback(), 0);
        record = fader->GetRecord();
        record->dispatcher(record, DM_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f);
        for (int32_t i = 0; i < kPinCount; ++i) {
            SEPinProperties p{};
            record->dispatcher(record, DM_GET_PIN_PROPERTIES, i, 0, &p, 0.0f);
            values[i] = p.value_address;
        }
        for (int c = 0; c < 4; ++c) {
            buffers[c].assign(kFrames, 0.0f);
            *static_cast<float **>(values[c]) = buffers[c].data();
        }
        record->dispatcher(record, DM_OPEN, 0, 0, nullptr, 0.0f);
    }
    ~Host() { record->dispatcher(record, DM_CLOSE, 0, 0, nullptr, 0.0f); }

    // The host's value of a float pin changes now: written, then told with a one-off status.
    void set(int32_t pin, float value) {
        *static_cast<float *>(values[pin]) = value;
        status(pin, kOneOff);
    }
    void status(int32_t pin, int32_t value) { deliver(SEEvent{clock, EVT_PIN_STATUS, value, 0, pin, 0}); }

    // The next `frames` frames of the buffers (each call goes on where the last ended), split
    // where a scheduled event falls.
    void process(int32_t frames) {
        int32_t done = 0;
        while (done < frames) {
            int32_t until = frames;
            for (const SEEvent &e : pending) {
                if (e.time_stamp >= clock && static_cast<int32_t>(e.time_stamp - clock) + done < until) {
                    until = done + static_cast<int32_t>(e.time_stamp - clock);
                }
            }
            if (until > done) {
                reinterpret_cast<void(SE_CALL *)(void *, int32_t, int32_t)>(record->process_function)(
                    record->instance, position + done, until - done);
                clock += static_cast<uint32_t>(until - done);
                done = until;
            }
            for (std::size_t i = 0; i < pending.size();) {
                if (pending[i].time_stamp == clock) {
                    const SEEvent e = pending[i];
                    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                    deliver(e);
                } else {
                    ++i;
                }
            }
        }
        position += frames;
    }

    struct Told {
        uint32_t clock;
        int32_t pin, status;
    };
    testing_support::StubHost stub; // the callback the fader is made with; answer() answers it
    Fader *fader;
    SEModuleRecord *record;
    void *values[kPinCount] = {};
    std::vector<float> buffers[4];
    uint32_t clock = 0;
    int32_t position = 0; // where in the buffers the next frames go
    std::vector<SEEvent> pending;
    std::vector<Told> told;
    int process_changes = 0;

  private:
    void deliver(SEEvent e) {
        reinterpret_cast<void(SE_CALL *)(void *, SEEvent *)>(record->event_function)(record->instance, &e);
    }

    intptr_t answer(const testing_support::StubCall &c) {
        switch (c.opcode) {
        case AM_PIN_COUNT: return kPinCount;
        case AM_SAMPLE_CLOCK: return static_cast<intptr_t>(clock);
        case AM_ADD_EVENT: pending.push_back(*static_cast<SEEvent *>(c.pointer)); return 0;
        case AM_PROCESS_FUNCTION_CHANGED: ++process_changes; return 0;
        case 4:
            told.push_back({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.pointer)), c.index, c.value});
            return 0;
        default: return 0;
        }
    }
};

TEST(Fader, GainOfALevelInDecibels) {
    struct Case {
        float db;
        double gain;
    } cases[] = {{0, 1},           {-6, 0.501187}, {6, 1.995262}, {-20, 0.1},    {24, 15.848932},
                 {100, 15.848932}, {-144, 0},      {-1e30f, 0},   {-INFINITY, 0}};
    for (const Case &c : cases) {
        EXPECT_NEAR(GainOf(c.db), c.gain, 1e-6) << c.db;
    }
    EXPECT_EQ(RampFrames(48000), 480);
    EXPECT_EQ(RampFrames(44100), 441);
    EXPECT_EQ(RampFrames(1), 1); // never 0
}

TEST(Fader, ALevelChangeTakesEffectAtItsSample) {
    Host h;
    for (int i = 0; i < 64; ++i) {
        h.buffers[kInL][i] = 1.0f;
        h.buffers[kInR][i] = -0.5f;
    }
    h.process(10);
    h.set(kLevel, -20.0f);
    h.process(54);
    for (int i = 0; i < 64; ++i) {
        const float g = i < 10 ? 1.0f : 0.1f;
        ASSERT_FLOAT_EQ(h.buffers[kOutL][i], g) << i;
        ASSERT_FLOAT_EQ(h.buffers[kOutR][i], -0.5f * g) << i;
    }
    // NaN leaves the level as it was.
    h.buffers[kInL][64] = 1.0f;
    h.set(kLevel, NAN);
    h.process(4);
    EXPECT_FLOAT_EQ(h.buffers[kOutL][64], 0.1f);
}

TEST(Fader, AMuteFallRampsDownInItsOwnProcessFunctionAndAScheduledMemberEndsIt) {
    Host h;
    const int changes_at_open = h.process_changes;
    for (float &v : h.buffers[kInL]) {
        v = 1.0f;
    }
    h.set(kMute, 1.0f); // a rise does nothing
    EXPECT_EQ(h.process_changes, changes_at_open);
    EXPECT_TRUE(h.pending.empty());
    h.process(100);
    h.set(kMute, 0.0f); // the fall mutes, from sample 100 on
    EXPECT_EQ(h.process_changes, changes_at_open + 1);
    ASSERT_EQ(h.pending.size(), 1u);
    EXPECT_EQ(h.pending[0].event_type, EVT_RUN_FUNCTION);
    EXPECT_EQ(h.pending[0].time_stamp, 100u + 480u);
    h.process(1000);
    EXPECT_EQ(h.process_changes, changes_at_open + 2); // back to the plain one at the ramp's end
    EXPECT_TRUE(h.pending.empty());
    // The ramp: frame k of 480 at 1 - k/480, its last frame 0. The block was cut at sample 580.
    EXPECT_FLOAT_EQ(h.buffers[kOutL][99], 1.0f);
    EXPECT_NEAR(h.buffers[kOutL][100], 1.0 - 1.0 / 480, 1e-6);
    EXPECT_NEAR(h.buffers[kOutL][339], 0.5, 1e-6);
    EXPECT_EQ(h.buffers[kOutL][579], 0.0f);
    EXPECT_EQ(h.buffers[kOutL][999], 0.0f);
}

TEST(Fader, ASecondFallInsideTheRampTurnsItBackAndTheFirstEndComesToNothing) {
    Host h;
    for (float &v : h.buffers[kInL]) {
        v = 1.0f;
    }
    h.set(kMute, 0.0f); // mute from 0
    h.process(240);     // halfway down
    h.set(kMute, 0.0f); // unmute from 0.5, over 480 frames: ends at 720
    ASSERT_EQ(h.pending.size(), 2u);
    h.process(1000);
    EXPECT_NEAR(h.buffers[kOutL][239], 0.5, 1e-6);
    EXPECT_NEAR(h.buffers[kOutL][479], 0.75, 1e-6); // the first ramp's end (480) changes nothing
    EXPECT_NEAR(h.buffers[kOutL][480], 0.75 + 0.5 / 480, 1e-6);
    EXPECT_EQ(h.buffers[kOutL][719], 1.0f);
    EXPECT_EQ(h.buffers[kOutL][999], 1.0f);
}

TEST(Fader, AStaticInputGivesAStaticOutput) {
    Host h;
    // At DM_OPEN: both outputs change, as the inputs are taken to until the host says.
    ASSERT_EQ(h.told.size(), 2u);
    EXPECT_EQ(h.told[0].status, kChanging);
    h.told.clear();
    h.status(kInL, kStatic);
    EXPECT_TRUE(h.told.empty()); // the right input still changes
    h.status(kInR, kStatic);
    ASSERT_EQ(h.told.size(), 2u);
    EXPECT_EQ(h.told[0].pin, kOutL);
    EXPECT_EQ(h.told[1].pin, kOutR);
    EXPECT_EQ(h.told[0].status, kStatic);
    h.process(10);
    // A level change on a static output is a one-off, at its sample.
    h.told.clear();
    h.set(kLevel, -6.0f);
    ASSERT_EQ(h.told.size(), 2u);
    EXPECT_EQ(h.told[0].status, kOneOff);
    EXPECT_EQ(h.told[0].clock, 10u);
    // A mute ramp changes the output; at its end it is static again.
    h.told.clear();
    h.set(kMute, 0.0f);
    ASSERT_EQ(h.told.size(), 2u);
    EXPECT_EQ(h.told[0].status, kChanging);
    h.told.clear();
    h.process(1000);
    ASSERT_EQ(h.told.size(), 2u);
    EXPECT_EQ(h.told[0].status, kStatic);
    EXPECT_EQ(h.told[0].clock, 10u + 480u);
    // A changing input makes the output change too.
    h.told.clear();
    h.status(kInL, kChanging);
    ASSERT_EQ(h.told.size(), 2u);
    EXPECT_EQ(h.told[0].status, kChanging);
}

} // namespace
