// PngWriter: a plot's pixels (PlotCanvas: a palette index a pixel) as a PNG file of indexed
// colour, written here whole: the chunks, and the zlib stream of the rows deflated in one pass.
// The file is replaced whole (AtomicFile).
#ifndef MODHOST_PNGWRITER_H
#define MODHOST_PNGWRITER_H

#include "media/PlotCanvas.h"

#include <string>

namespace modhost {

// False with a message in error when the file cannot be written.
bool writePng(const std::string &path, const PlotCanvas &canvas, std::string &error);

} // namespace modhost

#endif
