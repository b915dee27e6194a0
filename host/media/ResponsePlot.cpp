#include "media/ResponsePlot.h"

#include "media/PlotCanvas.h"
#include "media/PngWriter.h"

#include <algorithm>
#include <cmath>

namespace modhost {

namespace {

constexpr int kLeft = 64, kRight = 16, kTop = 28, kPanel = 260, kGap = 34, kBottom = 30, kWidth = 900;
constexpr Colour kGrid{230, 230, 230};
constexpr Colour kCurves[] = {{31, 89, 191}, {204, 77, 26}, {38, 140, 64}, {140, 64, 166}};

struct Axis {
    double low, high; // values at the panel's bottom and top
    int top;          // the panel's top in pixels
    double y(double v) const { return top + (high - std::clamp(v, low, high)) / (high - low) * (kPanel - 1); }
};

// The frequency axis, logarithmic from 10 Hz to half the sample rate, across both panels.
struct FrequencyAxis {
    double low, high;
    int width; // the panels' width in pixels
    double x(double hz) const { return kLeft + std::log(hz / low) / std::log(high / low) * (width - 1); }
};

// The magnitude axis: the curves' highest point rounded up to 6 dB, 60 dB below it at least.
Axis magnitudeAxis(const std::vector<ResponseCurve> &curves) {
    double top_db = -1e300, bottom_db = 1e300;
    for (const ResponseCurve &c : curves) {
        for (const ResponseCurve::Point &p : c.points) {
            if (std::isfinite(p.db)) {
                top_db = std::max(top_db, p.db);
                bottom_db = std::min(bottom_db, p.db);
            }
        }
    }
    if (top_db < -1e299) {
        top_db = 0.0;
        bottom_db = -60.0;
    }
    top_db = 6.0 * std::ceil((top_db + 0.5) / 6.0);
    bottom_db = std::max(std::min(6.0 * std::floor(bottom_db / 6.0), top_db - 60.0), top_db - 150.0);
    return {bottom_db, top_db, kTop};
}

// The title, and after it each curve's name in its colour (above the panels, over no curve).
void drawHeading(PlotCanvas &canvas, const std::string &title, const std::vector<ResponseCurve> &curves) {
    const std::string heading = title + ": magnitude (dB) and phase (degrees) of";
    canvas.text(kLeft, 10, heading, kBlack);
    int legend = kLeft + PlotCanvas::textWidth(heading) + 8;
    for (std::size_t n = 0; n < curves.size(); ++n) {
        canvas.text(legend, 10, curves[n].name, kCurves[n % 4]);
        legend += PlotCanvas::textWidth(curves[n].name) + 12;
    }
}

// One panel's grid: decades and their 2 and 5; `step` apart across, labelled every second line;
// and the panel's frame, just outside it.
void drawPanel(PlotCanvas &canvas, const Axis &axis, double step, const FrequencyAxis &f) {
    for (double decade = 10.0; decade < f.high; decade *= 10.0) {
        for (const double m : {1.0, 2.0, 5.0}) {
            if (decade * m > f.low && decade * m < f.high) {
                const int x = static_cast<int>(std::lround(f.x(decade * m)));
                canvas.fill(x, axis.top, x + 1, axis.top + kPanel, kGrid);
            }
        }
    }
    for (double v = axis.low; v <= axis.high + 1e-9; v += step) {
        const int y = static_cast<int>(std::lround(axis.y(v)));
        canvas.fill(kLeft, y, kLeft + f.width, y + 1, kGrid);
    }
    for (double v = axis.low; v <= axis.high + 1e-9; v += 2.0 * step) {
        canvas.text(6, static_cast<int>(std::lround(axis.y(v))) - 3, plotNumber("%+.0f", v), kBlack);
    }
    canvas.fill(kLeft - 1, axis.top - 1, kLeft + f.width + 1, axis.top, kGrey);
    canvas.fill(kLeft - 1, axis.top + kPanel, kLeft + f.width + 1, axis.top + kPanel + 1, kGrey);
    canvas.fill(kLeft - 1, axis.top, kLeft, axis.top + kPanel, kGrey);
    canvas.fill(kLeft + f.width, axis.top, kLeft + f.width + 1, axis.top + kPanel, kGrey);
}

// Frequency labels under the lower panel, at the foot of a plot `height` pixels high.
void drawFrequencyLabels(PlotCanvas &canvas, const FrequencyAxis &f, int height) {
    for (double decade = 10.0; decade < f.high; decade *= 10.0) {
        const std::string label =
            decade >= 1000.0 ? plotNumber("%.0f kHz", decade / 1000.0) : plotNumber("%.0f Hz", decade);
        const int x =
            static_cast<int>(std::lround(f.x(decade))) - (decade == f.low ? 0 : PlotCanvas::textWidth(label) / 2);
        canvas.text(x, height - 18, label, kBlack);
    }
}

// One curve in one panel: its magnitudes, or its phases (`phase`), of which one that wraps round
// is not joined across the panel. A value that is not finite breaks the line.
void drawCurve(PlotCanvas &canvas, const ResponseCurve &curve, const Axis &axis, bool phase, const FrequencyAxis &f,
               Colour colour) {
    bool drawing = false;
    double last_x = 0.0, last_y = 0.0, last_value = 0.0;
    for (const ResponseCurve::Point &p : curve.points) {
        const double v = phase ? p.degrees : p.db;
        const bool wraps = phase && drawing && std::fabs(v - last_value) > 180.0;
        if (!std::isfinite(v) || wraps) {
            drawing = false;
        }
        if (!std::isfinite(v)) {
            continue;
        }
        const double x = f.x(p.hz), y = axis.y(v);
        canvas.line(drawing ? last_x : x, drawing ? last_y : y, x, y, 2, colour);
        drawing = true;
        last_x = x, last_y = y, last_value = v;
    }
}

} // namespace

bool responsePlotsAvailable() { return true; }

bool drawResponsePlot(const std::string &path, const std::string &title, const std::vector<ResponseCurve> &curves,
                      double sample_rate, std::string &error) {
    const int height = kTop + 2 * kPanel + kGap + kBottom;
    const FrequencyAxis f{10.0, sample_rate / 2.0, kWidth - kLeft - kRight};
    const Axis magnitude = magnitudeAxis(curves);
    const Axis phase{-180.0, 180.0, kTop + kPanel + kGap};

    PlotCanvas canvas(kWidth, height);
    drawHeading(canvas, title, curves);
    // Grids: 6 dB steps (24 over a wide range) and 45 degrees.
    drawPanel(canvas, magnitude, magnitude.high - magnitude.low > 90.0 ? 24.0 : 6.0, f);
    drawPanel(canvas, phase, 45.0, f);
    drawFrequencyLabels(canvas, f, height);
    for (std::size_t n = 0; n < curves.size(); ++n) {
        drawCurve(canvas, curves[n], magnitude, false, f, kCurves[n % 4]);
        drawCurve(canvas, curves[n], phase, true, f, kCurves[n % 4]);
    }
    return writePng(path, canvas, error);
}

} // namespace modhost
