// ResponsePlot: a picture (PNG) of a module's frequency response, magnitude in dB above and phase
// in degrees below, on a log-frequency axis, one curve an output. ResponsePlot.cpp draws it into
// pixels of its own (PlotCanvas) and writes them as PNG (PngWriter), as render's signal plots are;
// a target built without the PNG writer has ResponsePlotMissing.cpp instead, and
// responsePlotsAvailable() answers false there.
#ifndef MODHOST_MEDIA_RESPONSEPLOT_H
#define MODHOST_MEDIA_RESPONSEPLOT_H

#include <string>
#include <vector>

namespace modhost {

struct ResponseCurve {
    struct Point {
        double hz, db, degrees; // db may be -infinity
    };
    std::string name;
    std::vector<Point> points; // by rising frequency
};

bool responsePlotsAvailable();

// False with a message in `error` when the file cannot be written.
bool drawResponsePlot(const std::string &path, const std::string &title, const std::vector<ResponseCurve> &curves,
                      double sample_rate, std::string &error);

} // namespace modhost

#endif
