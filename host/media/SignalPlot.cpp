#include "media/SignalPlot.h"

#include "media/PlotCanvas.h"
#include "media/PngWriter.h"

#include <cmath>

namespace modhost {

namespace {

constexpr int kLeft = 64; // room for the strip's scale
constexpr int kRight = 12;
constexpr int kStrip = 130; // height of one channel's strip
constexpr int kGap = 22;    // above each strip: its title
constexpr int kBottom = 24; // the time axis

constexpr Colour kMark{0, 150, 60};
constexpr Colour kSignals[] = {{31, 89, 191}, {204, 77, 26}, {150, 30, 150}};

// One scale for every channel of a signal: full scale (1) unless a sample goes beyond it, or the
// largest value of a signal scaled to its peak.
double scaleOf(const SignalEnvelope &s) {
    double scale = s.peakScaled() ? 0.0 : 1.0;
    for (int c = 0; c < s.channels(); ++c) {
        for (int x = 0; x < s.columns(); ++x) {
            if (s.seen(c, x)) {
                scale = std::max(
                    {scale, std::fabs(static_cast<double>(s.low(c, x))), std::fabs(static_cast<double>(s.high(c, x)))});
            }
        }
    }
    return scale > 0.0 ? scale : 1.0;
}

// floor(v) for a pixel's row (|v| well within int's range), without std::floor, which on a 32-bit
// x87 build is a call that switches the processor's rounding mode twice: lrint rounds in the
// mode that is set, to nearest, and one step down mends a value rounded up.
int pixelFloor(double v) {
    const long r = std::lrint(v);
    return static_cast<int>(static_cast<double>(r) > v ? r - 1 : r);
}

} // namespace

bool signalPlotsAvailable() { return true; }

bool drawSignalPlot(const std::string &path, const std::vector<const SignalEnvelope *> &signals, double sample_rate,
                    const std::vector<int> &marked_columns, std::string &error) {
    int strips = 0, columns = 1;
    int64_t frames = 0;
    for (const SignalEnvelope *s : signals) {
        strips += s->channels();
        columns = std::max(columns, s->columns());
        frames = std::max(frames, s->frames());
    }
    PlotCanvas canvas(kLeft + columns + kRight, strips * (kStrip + kGap) + kBottom);
    int top = 0;
    for (std::size_t n = 0; n < signals.size(); ++n) {
        const SignalEnvelope &s = *signals[n];
        const double scale = scaleOf(s);
        const Colour colour = kSignals[std::min<std::size_t>(n, 2)];
        for (int c = 0; c < s.channels(); ++c, top += kStrip + kGap) {
            const int y0 = top + kGap, mid = y0 + kStrip / 2;
            std::string title = s.name() + ", channel " + std::to_string(c + 1);
            if (s.notFinite() > 0) {
                title += " (" + std::to_string(s.notFinite()) + " samples that are not finite left out)";
            }
            canvas.text(kLeft, y0 - 12, title, kBlack);
            canvas.text(4, y0, plotNumber("%+.3g", scale), kBlack);
            canvas.text(4, mid - 3, "0", kBlack);
            canvas.text(4, y0 + kStrip - 8, plotNumber("%+.3g", -scale), kBlack);
            // frame and zero line
            canvas.fill(kLeft - 1, y0 - 1, kLeft + s.columns() + 1, y0, kGrey);
            canvas.fill(kLeft - 1, y0 + kStrip, kLeft + s.columns() + 1, y0 + kStrip + 1, kGrey);
            canvas.fill(kLeft - 1, y0, kLeft, y0 + kStrip, kGrey);
            canvas.fill(kLeft + s.columns(), y0, kLeft + s.columns() + 1, y0 + kStrip, kGrey);
            canvas.fill(kLeft, mid, kLeft + s.columns(), mid + 1, kGrey);
            // where `at` commands acted: a dashed line across the strip
            for (const int x : marked_columns) {
                for (int y = y0; y < y0 + kStrip; y += 4) {
                    canvas.fill(kLeft + x, y, kLeft + x + 1, y + 2, kMark);
                }
            }
            // the envelope, one vertical line a column
            const double half = kStrip / 2.0 - 1;
            for (int x = 0; x < s.columns(); ++x) {
                if (!s.seen(c, x)) {
                    continue;
                }
                const int hi = pixelFloor(mid - s.high(c, x) / scale * half);
                const int lo = pixelFloor(mid - s.low(c, x) / scale * half);
                canvas.fill(kLeft + x, std::max(hi, y0), kLeft + x + 1, std::min(lo + 1, y0 + kStrip), colour);
            }
        }
    }
    // the time axis: seconds at the start, each quarter and the end
    for (int i = 0; i <= 4; ++i) {
        const std::string label = plotNumber("%.4g s", static_cast<double>(frames) * i / 4.0 / sample_rate);
        const int w = PlotCanvas::textWidth(label);
        const int x = kLeft + columns * i / 4 - (i == 0 ? 0 : i == 4 ? w : w / 2);
        canvas.text(x, canvas.height() - 14, label, kBlack);
    }
    return writePng(path, canvas, error);
}

} // namespace modhost
