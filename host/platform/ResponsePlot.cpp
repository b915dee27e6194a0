#include "platform/ResponsePlot.h"

#include <cairo.h>
#if defined(MODHOST_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace modhost {

namespace {

constexpr int kLeft = 64, kRight = 16, kTop = 28, kPanel = 260, kGap = 34, kBottom = 30, kWidth = 900;
constexpr double kColours[][3] = {{0.12, 0.35, 0.75}, {0.80, 0.30, 0.10}, {0.15, 0.55, 0.25}, {0.55, 0.25, 0.65}};

void text(cairo_t *cr, double x, double y, const std::string &t) {
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, t.c_str());
}

struct Axis {
    double low, high;  // values at the panel's bottom and top
    double top;        // the panel's top in pixels
    double y(double v) const { return top + (high - std::clamp(v, low, high)) / (high - low) * kPanel; }
};

} // namespace

bool responsePlotsAvailable() { return true; }

bool drawResponsePlot(const std::string &path, const std::string &title, const std::vector<ResponseCurve> &curves,
                      double sample_rate, std::string &error) {
    const int height = kTop + 2 * kPanel + kGap + kBottom;
    const double f_low = 10.0, f_high = sample_rate / 2.0;
    const double plot_width = kWidth - kLeft - kRight;
    auto x_of = [&](double hz) { return kLeft + std::log(hz / f_low) / std::log(f_high / f_low) * plot_width; };

    // The magnitude axis: the curves' highest point rounded up to 6 dB, 60 dB below it at least.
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
    const Axis magnitude{bottom_db, top_db, static_cast<double>(kTop)};
    const Axis phase{-180.0, 180.0, static_cast<double>(kTop + kPanel + kGap)};

    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, height);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, kLeft, 16, title + ": magnitude (dB) and phase (degrees)");

    // Grids: decades and their 2 and 5 across both panels; 6 dB and 45 degrees steps.
    cairo_set_line_width(cr, 1);
    for (const Axis *axis : {&magnitude, &phase}) {
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        cairo_rectangle(cr, kLeft - 0.5, axis->top - 0.5, plot_width + 1, kPanel + 1);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        for (double decade = 10.0; decade < f_high; decade *= 10.0) {
            for (const double m : {1.0, 2.0, 5.0}) {
                if (decade * m > f_low && decade * m < f_high) {
                    cairo_move_to(cr, std::round(x_of(decade * m)) + 0.5, axis->top);
                    cairo_line_to(cr, std::round(x_of(decade * m)) + 0.5, axis->top + kPanel);
                }
            }
        }
        const double step = axis == &magnitude ? (axis->high - axis->low > 90.0 ? 24.0 : 6.0) : 45.0;
        for (double v = axis->low; v <= axis->high + 1e-9; v += step) {
            cairo_move_to(cr, kLeft, std::round(axis->y(v)) + 0.5);
            cairo_line_to(cr, kLeft + plot_width, std::round(axis->y(v)) + 0.5);
        }
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (double v = axis->low; v <= axis->high + 1e-9; v += 2.0 * step) {
            char label[32];
            std::snprintf(label, sizeof label, "%+.0f", v);
            text(cr, 6, axis->y(v) + 4, label);
        }
    }
    // Frequency labels under the phase panel.
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (double decade = 10.0; decade < f_high; decade *= 10.0) {
        char label[32];
        std::snprintf(label, sizeof label, decade >= 1000.0 ? "%.0f kHz" : "%.0f Hz", decade >= 1000.0 ? decade / 1000.0 : decade);
        cairo_text_extents_t e;
        cairo_text_extents(cr, label, &e);
        text(cr, x_of(decade) - (decade == f_low ? 0 : e.width / 2), height - 10, label);
    }

    for (std::size_t n = 0; n < curves.size(); ++n) {
        const double *colour = kColours[n % 4];
        cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
        cairo_set_line_width(cr, 1.5);
        for (const Axis *axis : {&magnitude, &phase}) {
            bool drawing = false;
            double last_phase = 0.0;
            for (const ResponseCurve::Point &p : curves[n].points) {
                const double v = axis == &magnitude ? p.db : p.degrees;
                // A phase that wraps round is not joined across the panel.
                const bool wraps = axis == &phase && drawing && std::fabs(v - last_phase) > 180.0;
                if (!std::isfinite(v) || wraps) {
                    drawing = false;
                }
                if (std::isfinite(v)) {
                    if (drawing) {
                        cairo_line_to(cr, x_of(p.hz), axis->y(v));
                    } else {
                        cairo_move_to(cr, x_of(p.hz), axis->y(v));
                        drawing = true;
                    }
                    last_phase = v;
                }
            }
            cairo_stroke(cr);
        }
        text(cr, kLeft + 8, kTop + 16 + 14 * static_cast<double>(n), curves[n].name);
    }
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    // As for render's plots: fontconfig's caches would stay for the rest of the process.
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
