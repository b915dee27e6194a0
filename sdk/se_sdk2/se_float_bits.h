// Float arguments handed on bit for bit.
//
// The host's floats reach the module and the module's floats reach the host unchanged, a
// signaling NaN included. On 32-bit x86 a float that the compiler holds in a floating-point
// register lives on the x87 stack, and loading a signaling NaN there quiets it (0x7F800001 comes
// back as 0x7FC00001). So the framework never lets a float argument become a floating-point value
// of its own: an entry reads its argument's four bytes into an integer (BitsOf) and carries that;
// the outgoing call makes the float again (FloatOf) in a general register, from which the
// compiler stores the argument as four bytes. The empty asm statements hide the round trip from
// the optimizer, which would otherwise fold it away and move the float as a float after all.
//
// This holds in optimized builds (-O1 and above), as every preset builds the 32-bit targets.
// Without optimization the compiler moves every float variable through the x87 stack, whatever
// the source says. The float a function answers (GetFloat, SampleRate) is returned on the x87
// stack by the 32-bit calling convention and is therefore quiet there.
#ifndef SE_SDK2_SE_FLOAT_BITS_H
#define SE_SDK2_SE_FLOAT_BITS_H

#include <cstdint>
#include <cstring>

namespace se {

// The four bytes of a float argument, as an integer the optimizer cannot trace back to the float.
inline uint32_t BitsOf(const float &value) noexcept {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
#if defined(__GNUC__)
    __asm__("" : "+r"(bits));
#endif
    return bits;
}

// A float with exactly these bits, held in a general register, for an outgoing argument.
inline float FloatOf(uint32_t bits) noexcept {
#if defined(__GNUC__)
    __asm__("" : "+r"(bits)); // not even a constant becomes a floating-point constant
#endif
    float value;
    std::memcpy(&value, &bits, sizeof value);
#if defined(__GNUC__)
    __asm__("" : "+r"(value));
#endif
    return value;
}

} // namespace se

#endif
