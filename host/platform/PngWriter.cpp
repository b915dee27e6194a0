#include "platform/PngWriter.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace modhost {

namespace {

// The zlib stream of the PNG's rows. A plot is long runs of one colour, which stb's own
// compressor searches byte by byte (it took as long as the render of a minute); this one makes
// one pass: each run of a repeated pixel (3 bytes back) is one back-reference of up to 258 bytes,
// every other byte a literal, in one block of deflate's fixed codes (RFC 1950, 1951).
class Deflate {
  public:
    explicit Deflate(std::size_t size) { m_out.reserve(size / 8 + 64); }

    std::string zlib(const unsigned char *data, std::size_t size) {
        m_out.push_back('\x78'); // deflate, 32 KiB window
        m_out.push_back('\x01'); // no dictionary, fastest; (0x78 * 256 + 1) % 31 == 0
        bits(1, 1);              // the last block
        bits(1, 2);              // of fixed codes
        for (std::size_t i = 0; i < size;) {
            std::size_t run = 0;
            if (i >= 3) {
                while (run < 258 && i + run < size && data[i + run] == data[i + run - 3]) {
                    ++run;
                }
            }
            if (run >= 3) {
                length(static_cast<int>(run));
                code(2, 5); // distance 3: code 2, no extra bits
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
        uint32_t a = 1, b = 0;
        for (std::size_t i = 0; i < size;) {
            const std::size_t end = std::min(size, i + 5552); // the sums stay within 32 bits
            for (; i < end; ++i) {
                a += data[i];
                b += a;
            }
            a %= 65521;
            b %= 65521;
        }
        const uint32_t adler = (b << 16) | a;
        for (int shift = 24; shift >= 0; shift -= 8) {
            m_out.push_back(static_cast<char>((adler >> shift) & 0xff));
        }
        return std::move(m_out);
    }

  private:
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

unsigned char *compressRows(unsigned char *data, int size, int *out_size, int) {
    const std::string stream = Deflate(static_cast<std::size_t>(size)).zlib(data, static_cast<std::size_t>(size));
    auto *out = static_cast<unsigned char *>(std::malloc(stream.size()));
    if (out != nullptr) {
        std::memcpy(out, stream.data(), stream.size());
        *out_size = static_cast<int>(stream.size());
    }
    return out;
}

} // namespace

} // namespace modhost

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STBIW_ZLIB_COMPRESS modhost::compressRows
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace modhost {

namespace {
void append(void *context, void *data, int size) {
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<std::size_t>(size));
}
} // namespace

bool writePng(const std::string &path, const std::vector<uint8_t> &rgb, int width, int height, std::string &error) {
    // Rows unfiltered: the runs of a pixel stay runs.
    stbi_write_force_png_filter = 0;
    std::string bytes;
    if (width < 1 || height < 1 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 ||
        stbi_write_png_to_func(append, &bytes, width, height, 3, rgb.data(), width * 3) == 0) {
        error = "cannot write '" + path + "': the picture cannot be made into a PNG";
        return false;
    }
    std::string problem;
    if (!writeFileAtomically(path, bytes, problem)) {
        error = "cannot write '" + path + "': " + problem;
        return false;
    }
    return true;
}

} // namespace modhost
