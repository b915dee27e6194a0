#include "media/PngWriter.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace modhost {

namespace {

// The zlib stream of the PNG's rows. A plot is long runs of one colour, which a general
// compressor searches byte by byte (stb's took as long as the render of a minute); this one makes
// one pass: each run of a repeated pixel (the byte before) is one back-reference of up to 258
// bytes, every other byte a literal, in one block of deflate's fixed codes (RFC 1950, 1951).
class Deflate {
  public:
    explicit Deflate(std::size_t size) { m_out.reserve(size / 8 + 64); }

    std::string zlib(const unsigned char *data, std::size_t size) {
        m_out.push_back('\x78'); // deflate, 32 KiB window
        m_out.push_back('\x01'); // no dictionary, fastest; (0x78 * 256 + 1) % 31 == 0
        bits(1, 1);              // the last block
        bits(1, 2);              // of fixed codes
        for (std::size_t i = 0; i < size;) {
            const std::size_t run = i >= 1 ? repeated(data, i, std::min<std::size_t>(258, size - i)) : 0;
            if (run >= 3) {
                length(static_cast<int>(run));
                code(0, 5); // distance 1: code 0, no extra bits
                i += run;
            } else {
                literal(data[i]);
                ++i;
            }
        }
        code(0, 7); // end of block (256)
        if (m_count > 0) {
            m_out.push_back(static_cast<char>(m_bits & 0xff));
        }
        const uint32_t adler = adler32(data, size);
        for (int shift = 24; shift >= 0; shift -= 8) {
            m_out.push_back(static_cast<char>((adler >> shift) & 0xff));
        }
        return std::move(m_out);
    }

  private:
    // How many of the `limit` bytes from data[i] on repeat the byte before each (i >= 1): the
    // length of a back-reference to the pixel before. Eight bytes compared at a time.
    static std::size_t repeated(const unsigned char *data, std::size_t i, std::size_t limit) {
        std::size_t run = 0;
        for (; run + 8 <= limit; run += 8) {
            uint64_t here, back;
            std::memcpy(&here, data + i + run, 8);
            std::memcpy(&back, data + i + run - 1, 8);
            if (here != back) {
                return run + firstDifferentByte(here ^ back);
            }
        }
        while (run < limit && data[i + run] == data[i + run - 1]) {
            ++run;
        }
        return run;
    }
    // The lowest-addressed byte that is not 0 in `x`, a word loaded from memory (x != 0).
    static std::size_t firstDifferentByte(uint64_t x) {
        std::size_t n = 0;
        unsigned char bytes[8];
        std::memcpy(bytes, &x, 8);
        while (bytes[n] == 0) {
            ++n;
        }
        return n;
    }
    // zlib's check value. Sixteen bytes a step: with s1 their sum and s2 the sum of each weighted
    // by 16 less its place, b grows by 16 a + s2 and a by s1, as byte by byte; the sums are
    // reduced at least every 5552 bytes, so they stay within 32 bits.
    static uint32_t adler32(const unsigned char *data, std::size_t size) {
        uint32_t a = 1, b = 0;
        for (std::size_t i = 0; i < size;) {
            const std::size_t end = std::min(size, i + 5552 / 16 * 16);
            for (; i + 16 <= end; i += 16) {
                uint32_t s1 = 0, s2 = 0;
                for (int k = 0; k < 16; ++k) {
                    s1 += data[i + k];
                    s2 += static_cast<uint32_t>(16 - k) * data[i + k];
                }
                b += 16 * a + s2;
                a += s1;
            }
            for (; i < end; ++i) {
                a += data[i];
                b += a;
            }
            a %= 65521;
            b %= 65521;
        }
        return (b << 16) | a;
    }
    // `count` bits of value, first bit first (deflate's order for extra bits and headers).
    void bits(uint32_t value, int count) {
        m_bits |= value << m_count;
        m_count += count;
        while (m_count >= 8) {
            m_out.push_back(static_cast<char>(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    // A Huffman code, whose bits go most significant first.
    void code(uint32_t value, int count) {
        uint32_t reversed = 0;
        for (int k = 0; k < count; ++k) {
            reversed |= ((value >> k) & 1u) << (count - 1 - k);
        }
        bits(reversed, count);
    }
    void literal(unsigned char byte) {
        if (byte < 144) {
            code(0x30u + byte, 8);
        } else {
            code(0x190u + (byte - 144u), 9);
        }
    }
    void symbol(int s) { // 256 to 287
        if (s < 280) {
            code(static_cast<uint32_t>(s - 256), 7);
        } else {
            code(static_cast<uint32_t>(0xC0 + s - 280), 8);
        }
    }
    void length(int n) {
        static const int kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        int k = 28;
        while (kBase[k] > n) {
            --k;
        }
        symbol(257 + k);
        bits(static_cast<uint32_t>(n - kBase[k]), kExtra[k]);
    }

    std::string m_out;
    uint32_t m_bits = 0;
    int m_count = 0;
};

// The CRC of PNG's chunks (ISO 3309, the polynomial reflected).
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

void appendWord(std::string &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((v >> shift) & 0xff));
    }
}

// One chunk: its length, type, data and the CRC of type and data.
void appendChunk(std::string &out, const char *type, const std::string &data) {
    appendWord(out, static_cast<uint32_t>(data.size()));
    const std::size_t from = out.size();
    out.append(type, 4);
    out += data;
    uint32_t crc = 0xffffffffu;
    for (std::size_t i = from; i < out.size(); ++i) {
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(out[i])) & 0xff] ^ (crc >> 8);
    }
    appendWord(out, crc ^ 0xffffffffu);
}

} // namespace

bool writePng(const std::string &path, const PlotCanvas &canvas, std::string &error) {
    const int width = canvas.width(), height = canvas.height();
    const std::vector<uint8_t> &pixels = canvas.pixels();
    const std::vector<Colour> &palette = canvas.palette();
    if (width < 1 || height < 1 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) || palette.empty() ||
        palette.size() > 256) {
        error = "cannot write '" + path + "': the picture cannot be made into a PNG";
        return false;
    }
    // The rows, each after its filter type 0 (none): the runs of a pixel stay runs.
    const std::size_t row = static_cast<std::size_t>(width);
    std::vector<unsigned char> rows((row + 1) * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        rows[y * (row + 1)] = 0;
        std::memcpy(&rows[y * (row + 1) + 1], &pixels[y * row], row);
    }
    std::string header;
    appendWord(header, static_cast<uint32_t>(width));
    appendWord(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x03\x00\x00\x00", 5); // 8 bits an index, indexed colour, deflate, no interlace
    std::string colours;
    for (const Colour &c : palette) {
        colours.push_back(static_cast<char>(c.r));
        colours.push_back(static_cast<char>(c.g));
        colours.push_back(static_cast<char>(c.b));
    }
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    appendChunk(bytes, "IHDR", header);
    appendChunk(bytes, "PLTE", colours);
    appendChunk(bytes, "IDAT", Deflate(rows.size()).zlib(rows.data(), rows.size()));
    appendChunk(bytes, "IEND", "");
    std::string problem;
    if (!writeFileAtomically(path, bytes, problem)) {
        error = "cannot write '" + path + "': " + problem;
        return false;
    }
    return true;
}

} // namespace modhost
