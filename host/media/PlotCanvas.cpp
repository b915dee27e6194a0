/*
 * Draws by reducing shapes to clipped rectangles of palette indices: line stamps squares along its
 * path and text paints the font's quads, both through fill, which does the clipping and writes the
 * pixels. fill gets its byte from indexOf, which may add the colour to the palette. Entries are
 * never removed or reordered, so indices already in the pixels keep their colour.
 */
#include "media/PlotCanvas.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace modhost {

// Index 0 is the palette's white, so zeroed pixels are a white canvas. Neither size may be
// negative: the cast would make it huge.
PlotCanvas::PlotCanvas(int width, int height)
    : m_width(width), m_height(height),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

// An exact match returns at once; the nearest colour, by squared RGB distance, counts only when
// the palette is full. On a tie the earlier entry wins.
uint8_t PlotCanvas::indexOf(Colour c) {
    int nearest = 0, distance = INT32_MAX;
    for (std::size_t i = 0; i < m_palette.size(); ++i) {
        const int dr = m_palette[i].r - c.r, dg = m_palette[i].g - c.g, db = m_palette[i].b - c.b;
        const int d = dr * dr + dg * dg + db * db;
        if (d == 0) {
            return static_cast<uint8_t>(i);
        }
        if (d < distance) {
            nearest = static_cast<int>(i), distance = d;
        }
    }
    if (m_palette.size() < 256) {
        m_palette.push_back(c);
        return static_cast<uint8_t>(m_palette.size() - 1);
    }
    return static_cast<uint8_t>(nearest);
}

void PlotCanvas::fill(int x0, int y0, int x1, int y1, Colour c) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, m_width), y1 = std::min(y1, m_height);
    // Leaves before indexOf, so a shape wholly off the canvas takes no palette entry, and the
    // address below is always inside the pixels.
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const uint8_t index = indexOf(c);
    const std::size_t stride = static_cast<std::size_t>(m_width), length = static_cast<std::size_t>(x1 - x0);
    uint8_t *p = &m_pixels[static_cast<std::size_t>(y0) * stride + static_cast<std::size_t>(x0)];
    for (int y = y0; y < y1; ++y, p += stride) {
        if (length == 1) { // a column of the envelope, a grid line: no call a pixel
            *p = index;
        } else {
            std::memset(p, index, length);
        }
    }
}

void PlotCanvas::line(double x0, double y0, double x1, double y1, int thickness, Colour c) {
    // A square of `thickness` pixels at each step along the longer of the two directions.
    const double limit = 4.0 * (m_width + m_height); // far outside: no endless steps
    // On an 800 by 400 canvas the limit is 4800, which allows at most 9600 steps and keeps the
    // casts to int in range.
    x0 = std::clamp(x0, -limit, limit), x1 = std::clamp(x1, -limit, limit);
    y0 = std::clamp(y0, -limit, limit), y1 = std::clamp(y1, -limit, limit);
    // One step per pixel of the longer direction leaves no gaps: (0, 0) to (10, 4) takes 10 steps
    // and 11 squares. The minimum of 1 avoids dividing by zero when both ends coincide.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))));
    // Centres the square: thickness 3 covers x - 1 to x + 1.
    const int before = thickness / 2;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const int x = static_cast<int>(std::floor(x0 + (x1 - x0) * t)) - before;
        const int y = static_cast<int>(std::floor(y0 + (y1 - y0) * t)) - before;
        fill(x, y, x + thickness, y + thickness, c);
    }
}

void PlotCanvas::text(int x, int y, const std::string &t, Colour c) {
    std::vector<char> chars(t.begin(), t.end());
    chars.push_back('\0');
    // Room for 16 quads a character; stb stops adding quads when the buffer is full.
    std::vector<float> quads(chars.size() * 64 * 4); // four vertices of 16 bytes a quad
    const int count = stb_easy_font_print(static_cast<float>(x), static_cast<float>(y), chars.data(), nullptr,
                                          quads.data(), static_cast<int>(quads.size() * sizeof(float)));
    for (int q = 0; q < count; ++q) {
        // A vertex is four floats, so v[0], v[1] is the first corner and v[8], v[9] the third,
        // opposite it.
        const float *v = &quads[static_cast<std::size_t>(q) * 16];
        fill(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[8]), static_cast<int>(v[9]), c);
    }
}

int PlotCanvas::textWidth(const std::string &t) {
    std::vector<char> chars(t.begin(), t.end());
    chars.push_back('\0');
    return stb_easy_font_width(chars.data());
}

// `format` must take exactly one double. Results longer than 47 characters are cut.
std::string plotNumber(const char *format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace modhost
