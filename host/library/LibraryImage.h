// LibraryImage: what a module library file's own headers say it holds, checked against the file
// before the platform's loader sees it. Both loaders map the parts the headers name without
// asking whether the file holds them, so a library cut short ends the process with a bus error
// (dlopen) or a fault inside the loader, instead of a message.
#ifndef MODHOST_LIBRARYIMAGE_H
#define MODHOST_LIBRARYIMAGE_H

#include <string>
#include <utility>

namespace modhost {

class LibraryImage {
  public:
    enum class Format {
        Other, // neither ELF nor PE: left to the platform's loader, which says what it is not
        Elf,   // 32- or 64-bit little-endian ELF
        Pe,    // a PE image behind an MZ header
    };

    // Reads the file's headers with bounded reads (the file is never mapped) and checks that
    // every part they name lies within the file: for an ELF file its file header, the program
    // header table, each loadable segment's bytes and the section header table; for a PE file its
    // MZ header, the PE header it points to, the optional header, the headers' stated size, the
    // section table, each section's raw data, and the symbol, string and certificate tables.
    // A file that cannot be read (missing, a folder, unreadable) is not whole either.
    static LibraryImage examine(const std::string &path);

    // The file holds everything its headers name, or it is neither ELF nor PE.
    bool whole() const { return m_problem.empty(); }
    // What is wrong, in words for the module's author (empty when whole), for example "the file
    // is cut short: its headers name a segment at bytes 4096..12288 but the file has 3000 bytes".
    const std::string &problem() const { return m_problem; }
    // The format the file's first bytes announce; set also when the file is cut short.
    Format format() const { return m_format; }

  private:
    LibraryImage(Format format, std::string problem) : m_format(format), m_problem(std::move(problem)) {}

    Format m_format;
    std::string m_problem;
};

} // namespace modhost

#endif
