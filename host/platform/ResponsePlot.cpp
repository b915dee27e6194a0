/*
 * Turns response curves into one PNG with two stacked panels over a shared logarithmic frequency
 * axis. drawResponsePlot first scans the curves for their decibel range, builds an Axis for each
 * panel from it, and then paints heading, grids, frames and labels before the curves, so that the
 * curves lie on top. Both panels run through the same loops, told apart by comparing the axis
 * pointer with &magnitude. The finished pixels go to writePng, whose result is the function's own.
 */
#include "platform/ResponsePlot.h"

#include "platform/PlotCanvas.h"
#include "platform/PngWriter.h"

#include <algorithm>
#include <cmath>

namespace modhost {

namespace {

constexpr int kLeft = 64, kRight = 16, kTop = 28, kPanel = 260, kGap = 34, kBottom = 30, kWidth = 900;
constexpr Colour kGrid{230, 230, 230};
constexpr Colour kCurves[] = {{31, 89, 191}, {204, 77, 26}, {38, 140, 64}, {140, 64, 166}};

// Maps a value to a pixel row: high lands on top, low kPanel - 1 rows further down. Values outside
// are clamped, so a curve runs along the edge instead of into the other panel. high must be above
// low, as their difference is the divisor.
struct Axis {
    double low, high; // values at the panel's bottom and top
    int top;          // the panel's top in pixels
    double y(double v) const { return top + (high - std::clamp(v, low, high)) / (high - low) * (kPanel - 1); }
};

} // namespace

bool responsePlotsAvailable() { return true; }

bool drawResponsePlot(const std::string &path, const std::string &title, const std::vector<ResponseCurve> &curves,
                      double sample_rate, std::string &error) {
    const int height = kTop + 2 * kPanel + kGap + kBottom;
    const double f_low = 10.0, f_high = sample_rate / 2.0;
    const int plot_width = kWidth - kLeft - kRight;
    // Equal frequency ratios take equal widths. At 48000 Hz the axis runs from 10 Hz at x = 64 to
    // 24000 Hz at x = 883. The sample rate must be above 20 Hz, or the divisor is zero or
    // negative.
    auto x_of = [&](double hz) { return kLeft + std::log(hz / f_low) / std::log(f_high / f_low) * (plot_width - 1); };

    // The magnitude axis: the curves' highest point rounded up to 6 dB, 60 dB below it at least.
    double top_db = -1e300, bottom_db = 1e300;
    for (const ResponseCurve &c : curves) {
        for (const ResponseCurve::Point &p : c.points) {
            // A -infinity taken in here would push the bottom to its 150 dB limit.
            if (std::isfinite(p.db)) {
                top_db = std::max(top_db, p.db);
                bottom_db = std::min(bottom_db, p.db);
            }
        }
    }
    // The starting value still stands, so no finite point was found; the axis then runs from -60
    // to 6 dB.
    if (top_db < -1e299) {
        top_db = 0.0;
        bottom_db = -60.0;
    }
    // The extra half decibel keeps the peak off the frame: a peak of 0 gives 6, one of 5.6 gives
    // 12.
    top_db = 6.0 * std::ceil((top_db + 0.5) / 6.0);
    // With the top at 6 dB, a lowest point of -20 gives a bottom of -54, and one of -200 is held
    // at -144.
    bottom_db = std::max(std::min(6.0 * std::floor(bottom_db / 6.0), top_db - 60.0), top_db - 150.0);
    const Axis magnitude{bottom_db, top_db, kTop};
    const Axis phase{-180.0, 180.0, kTop + kPanel + kGap};

    PlotCanvas canvas(kWidth, height);
    // The title, and after it each curve's name in its colour (above the panels, over no curve).
    const std::string heading = title + ": magnitude (dB) and phase (degrees) of";
    canvas.text(kLeft, 10, heading, kBlack);
    int legend = kLeft + PlotCanvas::textWidth(heading) + 8;
    for (std::size_t n = 0; n < curves.size(); ++n) {
        canvas.text(legend, 10, curves[n].name, kCurves[n % 4]);
        legend += PlotCanvas::textWidth(curves[n].name) + 12;
    }

    // Grids: decades and their 2 and 5 across both panels; 6 dB and 45 degrees steps.
    for (const Axis *axis : {&magnitude, &phase}) {
        for (double decade = 10.0; decade < f_high; decade *= 10.0) {
            for (const double m : {1.0, 2.0, 5.0}) {
                // Lines that would fall on the panel's own edges are left to the frame.
                if (decade * m > f_low && decade * m < f_high) {
                    const int x = static_cast<int>(std::lround(x_of(decade * m)));
                    canvas.fill(x, axis->top, x + 1, axis->top + kPanel, kGrid);
                }
            }
        }
        // A magnitude range over 90 dB takes 24 dB steps, so that lines and labels do not crowd.
        const double step = axis == &magnitude ? (axis->high - axis->low > 90.0 ? 24.0 : 6.0) : 45.0;
        // The small slack keeps a line at the very top if the sums round upwards.
        for (double v = axis->low; v <= axis->high + 1e-9; v += step) {
            const int y = static_cast<int>(std::lround(axis->y(v)));
            canvas.fill(kLeft, y, kLeft + plot_width, y + 1, kGrid);
        }
        for (double v = axis->low; v <= axis->high + 1e-9; v += 2.0 * step) {
            canvas.text(6, static_cast<int>(std::lround(axis->y(v))) - 3, plotNumber("%+.0f", v), kBlack);
        }
        // the panel's frame, just outside it
        canvas.fill(kLeft - 1, axis->top - 1, kLeft + plot_width + 1, axis->top, kGrey);
        canvas.fill(kLeft - 1, axis->top + kPanel, kLeft + plot_width + 1, axis->top + kPanel + 1, kGrey);
        canvas.fill(kLeft - 1, axis->top, kLeft, axis->top + kPanel, kGrey);
        canvas.fill(kLeft + plot_width, axis->top, kLeft + plot_width + 1, axis->top + kPanel, kGrey);
    }
    // Frequency labels under the phase panel.
    for (double decade = 10.0; decade < f_high; decade *= 10.0) {
        const std::string label =
            decade >= 1000.0 ? plotNumber("%.0f kHz", decade / 1000.0) : plotNumber("%.0f Hz", decade);
        // The 10 Hz label starts at the panel's edge; the others are centred on their grid line.
        const int x =
            static_cast<int>(std::lround(x_of(decade))) - (decade == f_low ? 0 : PlotCanvas::textWidth(label) / 2);
        canvas.text(x, height - 18, label, kBlack);
    }

    for (std::size_t n = 0; n < curves.size(); ++n) {
        const Colour colour = kCurves[n % 4];
        for (const Axis *axis : {&magnitude, &phase}) {
            bool drawing = false;
            double last_x = 0.0, last_y = 0.0, last_value = 0.0;
            for (const ResponseCurve::Point &p : curves[n].points) {
                const double v = axis == &magnitude ? p.db : p.degrees;
                // A phase that wraps round is not joined across the panel.
                const bool wraps = axis == &phase && drawing && std::fabs(v - last_value) > 180.0;
                // Going from 170 to -170 degrees is a jump of 340, so the stroke ends and a new
                // one starts at this same point. A value that is not finite leaves a gap instead.
                if (!std::isfinite(v) || wraps) {
                    drawing = false;
                }
                if (!std::isfinite(v)) {
                    continue;
                }
                const double x = x_of(p.hz), y = axis->y(v);
                // The first point of a stroke has no predecessor and is drawn as a line to itself.
                canvas.line(drawing ? last_x : x, drawing ? last_y : y, x, y, 2, colour);
                drawing = true;
                last_x = x, last_y = y, last_value = v;
            }
        }
    }
    return writePng(path, canvas.rgb(), canvas.width(), canvas.height(), error);
}

} // namespace modhost
