// PlotCanvas: the pixels a plot is drawn into (row after row from the top, white to begin with),
// filled rectangles, lines and text in stb's segment font (stb_easy_font, Debian's libstb-dev),
// for render's signal plots and response's plots alike. A plot has a few colours: each pixel is
// one byte, the index of its colour in the canvas's palette, which grows as colours are used (at
// most 256; a colour past them is drawn in the nearest one there is). Built only where the plots
// are (PngWriter writes the pixels).
#ifndef MODHOST_MEDIA_PLOTCANVAS_H
#define MODHOST_MEDIA_PLOTCANVAS_H

#include <cstdint>
#include <string>
#include <vector>

namespace modhost {

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kWhite{255, 255, 255}, kBlack{0, 0, 0}, kGrey{190, 190, 190};

class PlotCanvas {
  public:
    PlotCanvas(int width, int height);
    // [x0, x1) x [y0, y1), clipped to the canvas.
    void fill(int x0, int y0, int x1, int y1, Colour c);
    // From (x0, y0) to (x1, y1), `thickness` pixels wide, clipped to the canvas.
    void line(double x0, double y0, double x1, double y1, int thickness, Colour c);
    // The text's top left corner at (x, y); glyphs are about 7 pixels high.
    void text(int x, int y, const std::string &t, Colour c);
    static int textWidth(const std::string &t);
    int width() const { return m_width; }
    int height() const { return m_height; }
    // width * height palette indices, row after row from the top; palette()[0] is white.
    const std::vector<uint8_t> &pixels() const { return m_pixels; }
    const std::vector<Colour> &palette() const { return m_palette; }

  private:
    uint8_t indexOf(Colour c);

    int m_width, m_height;
    std::vector<uint8_t> m_pixels;
    std::vector<Colour> m_palette{kWhite};
};

// A number by a printf format, for the plots' scales.
std::string plotNumber(const char *format, double value);

} // namespace modhost

#endif
