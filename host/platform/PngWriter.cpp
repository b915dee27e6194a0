#include "platform/PngWriter.h"

#include "platform/AtomicFile.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace modhost {

namespace {
void append(void *context, void *data, int size) {
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<std::size_t>(size));
}
} // namespace

bool writePng(const std::string &path, const std::vector<uint8_t> &rgb, int width, int height, std::string &error) {
    std::string bytes;
    if (width < 1 || height < 1 || rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 ||
        stbi_write_png_to_func(append, &bytes, width, height, 3, rgb.data(), width * 3) == 0) {
        error = "cannot write " + path + ": the picture cannot be made into a PNG";
        return false;
    }
    std::string problem;
    if (!writeFileAtomically(path, bytes, problem)) {
        error = "cannot write " + path + ": " + problem;
        return false;
    }
    return true;
}

} // namespace modhost
