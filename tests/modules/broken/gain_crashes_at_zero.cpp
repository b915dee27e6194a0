// Writes through a null pointer in the first process call that works with a gain of 0. Every
// command that hosts the module in modhost's own process ends with the status of a module's crash
// (tests/module_faults/broken_modules_test.cpp).
#include "minimal_gain_module.h"

namespace {
struct Fault : minimal::GainCorrect {
    static float output(float delayed, float gain) {
        if (gain == 0.0f) {
            volatile int *nowhere = nullptr;
            *nowhere = 1;
        }
        return delayed * gain;
    }
};
} // namespace

MINIMAL_GAIN_EXPORTS(Fault)
