#include "probes/FloatFlags.h"

#include <cstdint>

namespace modhost {

#if defined(__i386__) || defined(__x86_64__)

namespace {

constexpr uint32_t kMxcsrDenormal = 1u << 1;
constexpr uint16_t kX87Denormal = 1u << 1;

uint32_t readMxcsr() {
    uint32_t csr = 0;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
    return csr;
}

void writeMxcsr(uint32_t csr) { __asm__ __volatile__("ldmxcsr %0" : : "m"(csr)); }

uint16_t readX87Status() {
    uint16_t status = 0;
    __asm__ __volatile__("fnstsw %0" : "=m"(status));
    return status;
}

// The x87 status word has no instruction that clears one flag: its environment is stored, the
// flag cleared in the stored image and the environment loaded again (28 bytes in 32-bit mode, the
// status word at byte 4).
void clearX87Denormal() {
    alignas(4) uint16_t environment[14] = {};
    __asm__ __volatile__("fnstenv %0" : "=m"(environment));
    environment[2] = static_cast<uint16_t>(environment[2] & ~kX87Denormal);
    __asm__ __volatile__("fldenv %0" : : "m"(environment));
}

} // namespace

bool denormalFlagsReadable() {
#if defined(__x86_64__)
    return true; // SSE2 is part of x86-64
#else
    return __builtin_cpu_supports("sse");
#endif
}

void clearDenormalFlags() {
    if (!denormalFlagsReadable()) {
        return;
    }
    writeMxcsr(readMxcsr() & ~kMxcsrDenormal);
    clearX87Denormal();
}

bool denormalOperandSeen() {
    if (!denormalFlagsReadable()) {
        return false;
    }
    return (readMxcsr() & kMxcsrDenormal) != 0 || (readX87Status() & kX87Denormal) != 0;
}

#else

bool denormalFlagsReadable() { return false; }
void clearDenormalFlags() {}
bool denormalOperandSeen() { return false; }

#endif

} // namespace modhost
