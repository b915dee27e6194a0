// Plots on a target built without cairo: none.
#include "platform/SignalPlot.h"

namespace modhost {

bool signalPlotsAvailable() { return false; }

bool drawSignalPlot(const std::string &path, const std::vector<const SignalEnvelope *> &, double, std::string &error) {
    error = "cannot draw " + path + ": this modhost was built without cairo, so it draws no plot";
    return false;
}

} // namespace modhost
