// Input: the fuzzer's bytes read from the front, one decision at a time. Past the end every read
// answers 0, so a short input is a session that stops early with the host's plainest answers, and a
// seed file can be written by hand: one byte an operation, then its arguments.
#ifndef TESTS_FUZZ_FUZZ_INPUT_H
#define TESTS_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzzing {

class Input {
  public:
    Input(const uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    std::size_t left() const { return m_at < m_size ? m_size - m_at : 0; }

    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t u16() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | static_cast<uint32_t>(u16()) << 16;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    bool flag() { return (byte() & 1) != 0; }

    // A number below n (n > 0), from one byte when n fits in one, else from four.
    uint32_t below(uint32_t n) { return n <= 256 ? byte() % n : u32() % n; }

    // Up to `most` bytes: a length (one byte, or two when `most` needs them), then that many bytes,
    // fewer where the input ends.
    std::string bytes(std::size_t most) {
        std::size_t length = most <= 255 ? byte() : u16();
        length = length > most ? length % (most + 1) : length;
        length = length > left() ? left() : length;
        std::string out(reinterpret_cast<const char *>(m_data + m_at), length);
        m_at += length;
        return out;
    }

    // The bits of a float: mostly values where comparisons and conversions go wrong.
    uint32_t floatBits() {
        static constexpr uint32_t kInteresting[] = {
            0x00000000u, // 0
            0x80000000u, // -0
            0x3F800000u, // 1
            0xBF800000u, // -1
            0x3F000000u, // 0.5
            0xBF000000u, // -0.5
            0x00000001u, // the smallest subnormal
            0x80000001u, // its negative
            0x7F7FFFFFu, // the largest float
            0xFF7FFFFFu, // its negative
            0x7F800000u, // inf
            0xFF800000u, // -inf
            0x7FC00000u, // a quiet NaN
            0xFFC00000u, // a negative quiet NaN
            0x7F800001u, // a signalling NaN
            0x472C4400u, // 44100
        };
        const uint8_t pick = byte();
        if (pick < sizeof kInteresting / sizeof kInteresting[0]) {
            return kInteresting[pick];
        }
        return u32();
    }

  private:
    const uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

inline float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline uint32_t bitsOfFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace fuzzing

#endif
