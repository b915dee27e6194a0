// PngWriter: 8-bit RGB pixels as a PNG file, by the header-only writer of stb (Debian's
// libstb-dev), which every target compiles. The file is replaced whole (AtomicFile).
#ifndef MODHOST_PNGWRITER_H
#define MODHOST_PNGWRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace modhost {

// `rgb` holds width * height pixels, row after row from the top, three bytes each. False with a
// message in error when the file cannot be written.
bool writePng(const std::string &path, const std::vector<uint8_t> &rgb, int width, int height, std::string &error);

} // namespace modhost

#endif
