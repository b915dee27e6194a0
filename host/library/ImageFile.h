// ImageFile: a library file read at chosen offsets, for LibraryImage's checks of its headers.
#ifndef MODHOST_IMAGEFILE_H
#define MODHOST_IMAGEFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace modhost {

// One library file opened for reading. Every read names its offset and length; nothing is mapped,
// so a file shorter than its headers claim costs a refused read, never a fault.
class ImageFile {
  public:
    explicit ImageFile(const std::string &path);
    ~ImageFile();
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    // Empty when the file is open and is a regular file; otherwise why it cannot be read.
    const std::string &error() const { return m_error; }
    uint64_t size() const { return m_size; }
    // Reads exactly `length` bytes at `offset`; on failure error() says why.
    bool read(uint64_t offset, unsigned char *out, std::size_t length);

  private:
    std::string m_error;
    uint64_t m_size = 0;
#if defined(_WIN32)
    void *m_handle = reinterpret_cast<void *>(static_cast<intptr_t>(-1)); // INVALID_HANDLE_VALUE
#else
    int m_fd = -1;
#endif
};

} // namespace modhost

#endif
