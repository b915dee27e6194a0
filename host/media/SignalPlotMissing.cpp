// Plots on a target built without stb's PNG writer (libstb-dev): none.
#include "media/SignalPlot.h"

namespace modhost {

bool signalPlotsAvailable() { return false; }

bool drawSignalPlot(const std::string &path, const std::vector<const SignalEnvelope *> &, double,
                    const std::vector<int> &, std::string &error) {
    error =
        "cannot draw " + path + ": this modhost was built without stb's PNG writer (libstb-dev), so it draws no plot";
    return false;
}

} // namespace modhost
