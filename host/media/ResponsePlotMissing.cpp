// Response plots on a target built without stb's PNG writer (libstb-dev): none.
#include "media/ResponsePlot.h"

namespace modhost {

bool responsePlotsAvailable() { return false; }

bool drawResponsePlot(const std::string &path, const std::string &, const std::vector<ResponseCurve> &, double,
                      std::string &error) {
    error =
        "cannot draw " + path + ": this modhost was built without stb's PNG writer (libstb-dev), so it draws no plot";
    return false;
}

} // namespace modhost
