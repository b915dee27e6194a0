// ResponsePlot: a picture (PNG) of a module's frequency response, magnitude in dB above and phase
// in degrees below, on a log-frequency axis, one curve an output. Drawn by cairo as render's
// signal plots are (ResponsePlot.cpp); a target built without cairo has ResponsePlotMissing.cpp,
// and responsePlotsAvailable() answers false there.
#ifndef MODHOST_PLATFORM_RESPONSEPLOT_H
#define MODHOST_PLATFORM_RESPONSEPLOT_H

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
