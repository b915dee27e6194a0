#include "platform/SignalPlot.h"

#include <cairo.h>
#if defined(MODHOST_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#include <cmath>
#include <cstdio>

namespace modhost {

namespace {

constexpr int kLeft = 70;   // room for the strip's name and scale
constexpr int kRight = 12;
constexpr int kStrip = 130; // height of one channel's strip
constexpr int kGap = 22;    // above each strip: its title
constexpr int kBottom = 28; // the time axis

// The strip's scale: 1 unless a sample of the channel goes beyond full scale.
double scaleOf(const SignalEnvelope &s, int channel) {
    double scale = 1.0;
    for (int x = 0; x < s.columns(); ++x) {
        if (s.seen(channel, x)) {
            scale = std::max({scale, std::fabs(static_cast<double>(s.low(channel, x))),
                              std::fabs(static_cast<double>(s.high(channel, x)))});
        }
    }
    return scale;
}

void text(cairo_t *cr, double x, double y, const std::string &t) {
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, t.c_str());
}

} // namespace

bool signalPlotsAvailable() { return true; }

bool drawSignalPlot(const std::string &path, const std::vector<const SignalEnvelope *> &signals, double sample_rate,
                    std::string &error) {
    int strips = 0, columns = 1;
    int64_t frames = 0;
    for (const SignalEnvelope *s : signals) {
        strips += s->channels();
        columns = std::max(columns, s->columns());
        frames = std::max(frames, s->frames());
    }
    const int width = kLeft + columns + kRight;
    const int height = strips * (kStrip + kGap) + kBottom;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);

    int top = 0;
    for (std::size_t n = 0; n < signals.size(); ++n) {
        const SignalEnvelope &s = *signals[n];
        for (int c = 0; c < s.channels(); ++c, top += kStrip + kGap) {
            const double scale = scaleOf(s, c);
            const double y0 = top + kGap, mid = y0 + kStrip / 2.0;
            char title[160];
            std::snprintf(title, sizeof title, "%s, channel %d%s", s.name().c_str(), c + 1,
                          s.notFinite() > 0 ? " (samples that are not finite left out)" : "");
            cairo_set_source_rgb(cr, 0, 0, 0);
            text(cr, kLeft, y0 - 6, title);
            char label[32];
            std::snprintf(label, sizeof label, "%+.3g", scale);
            text(cr, 4, y0 + 10, label);
            text(cr, 4, mid + 4, "0");
            std::snprintf(label, sizeof label, "%+.3g", -scale);
            text(cr, 4, y0 + kStrip - 2, label);
            // frame and zero line
            cairo_set_line_width(cr, 1);
            cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
            cairo_rectangle(cr, kLeft - 0.5, y0 - 0.5, s.columns() + 1, kStrip + 1);
            cairo_move_to(cr, kLeft, mid + 0.5);
            cairo_line_to(cr, kLeft + s.columns(), mid + 0.5);
            cairo_stroke(cr);
            // the envelope, one vertical line a column
            if (n == 0) {
                cairo_set_source_rgb(cr, 0.12, 0.35, 0.75);
            } else {
                cairo_set_source_rgb(cr, 0.80, 0.30, 0.10);
            }
            for (int x = 0; x < s.columns(); ++x) {
                if (!s.seen(c, x)) {
                    continue;
                }
                const double hi = mid - s.high(c, x) / scale * (kStrip / 2.0 - 1);
                const double lo = mid - s.low(c, x) / scale * (kStrip / 2.0 - 1);
                cairo_move_to(cr, kLeft + x + 0.5, hi - 0.5);
                cairo_line_to(cr, kLeft + x + 0.5, lo + 0.5);
            }
            cairo_stroke(cr);
        }
    }
    // the time axis: seconds at the start, middle and end
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int i = 0; i <= 4; ++i) {
        char label[40];
        std::snprintf(label, sizeof label, "%.3g s", static_cast<double>(frames) * i / 4.0 / sample_rate);
        cairo_text_extents_t e;
        cairo_text_extents(cr, label, &e);
        const double x = kLeft + columns * i / 4.0 - (i == 0 ? 0 : i == 4 ? e.width : e.width / 2);
        text(cr, x, height - 8, label);
    }
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    // The labels' font came through fontconfig, whose caches would stay for the rest of the
    // process (and show as leaks under a leak checker); a plot is drawn once a run.
    cairo_debug_reset_static_data();
#if defined(MODHOST_HAVE_FONTCONFIG)
    FcFini();
#endif
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace modhost
