#include "library/LibraryImage.h"

#include "library/ImageFile.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

namespace modhost {

namespace {

using Format = LibraryImage::Format;

struct Finding {
    Format format = Format::Other;
    std::string problem; // empty: whole
};

// ---- ranges and their words --------------------------------------------------------------------

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// a * b, or kMax when the product does not fit: a table that large lies in no file.
uint64_t product(uint64_t a, uint64_t b) { return b != 0 && a > kMax / b ? kMax : a * b; }

// Whether bytes [offset, offset + length) lie within a file of `size` bytes. No sum is formed, so
// an offset near the top of its field cannot wrap around into the file.
bool within(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

std::string byteCount(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string byteRange(uint64_t offset, uint64_t length) {
    if (length > kMax - offset) {
        return byteCount(length) + " from byte " + std::to_string(offset);
    }
    return "bytes " + std::to_string(offset) + ".." + std::to_string(offset + length);
}

// A part that the file's headers place at [offset, offset + length) but that the file does not hold.
std::string namedPastEnd(const std::string &part, uint64_t offset, uint64_t length, uint64_t size) {
    return "the file is cut short: its headers name " + part + " at " + byteRange(offset, length) +
           " but the file has " + byteCount(size);
}

// A header of fixed size at the start of the file that the file does not hold whole.
std::string headerPastEnd(const std::string &header, uint64_t length, uint64_t size) {
    return "the file is cut short: " + header + " takes " + byteRange(0, length) + " but the file has " +
           byteCount(size);
}

uint64_t le(const unsigned char *p, int width) {
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

Finding cutShort(Format format, std::string problem) { return {format, std::move(problem)}; }

Finding unreadable(Format format, const ImageFile &file) { return {format, "cannot read the file: " + file.error()}; }

// ---- ELF ---------------------------------------------------------------------------------------

// Field offsets in the file header, program header and section header, for ELFCLASS32 and
// ELFCLASS64; the little-endian layout only.
struct ElfLayout {
    int word;                                             // 4 or 8: width of offsets and sizes
    uint64_t file_header;                                 // e_ehsize as the class defines it
    int phoff, shoff, phentsize, phnum, shentsize, shnum; // in the file header
    uint64_t program_header;                              // sizeof(Elf_Phdr)
    int p_offset, p_filesz;                               // in a program header
    uint64_t section_header;                              // sizeof(Elf_Shdr)
    int sh_size, sh_info;                                 // in a section header
};
constexpr ElfLayout kElf32{4, 52, 28, 32, 42, 44, 46, 48, 32, 4, 16, 40, 20, 28};
constexpr ElfLayout kElf64{8, 64, 32, 40, 54, 56, 58, 60, 56, 8, 32, 64, 32, 44};
constexpr uint32_t kPtLoad = 1;
constexpr uint64_t kPnXnum = 0xffff; // e_phnum saying "the count is in section 0's sh_info"

Finding checkElf(ImageFile &file, const unsigned char *head) {
    const uint64_t size = file.size();
    const ElfLayout &l = head[4] == 2 ? kElf64 : kElf32;
    if (size < l.file_header) {
        return cutShort(Format::Elf, headerPastEnd("an ELF file header", l.file_header, size));
    }
    const uint64_t phoff = le(head + l.phoff, l.word);
    const uint64_t shoff = le(head + l.shoff, l.word);
    const uint64_t phentsize = le(head + l.phentsize, 2);
    const uint64_t shentsize = le(head + l.shentsize, 2);
    uint64_t phnum = le(head + l.phnum, 2);
    uint64_t shnum = le(head + l.shnum, 2);

    // Counts too large for the file header are kept in section 0's header (extended numbering).
    if (shoff != 0 && (shnum == 0 || phnum == kPnXnum) && shentsize >= l.section_header) {
        if (!within(shoff, l.section_header, size)) {
            return cutShort(Format::Elf, namedPastEnd("a section header table", shoff, l.section_header, size));
        }
        unsigned char section0[64];
        if (!file.read(shoff, section0, static_cast<std::size_t>(l.section_header))) {
            return unreadable(Format::Elf, file);
        }
        if (shnum == 0) {
            shnum = le(section0 + l.sh_size, l.word);
        }
        if (phnum == kPnXnum) {
            phnum = le(section0 + l.sh_info, 4);
        }
    }

    const uint64_t program_headers = product(phnum, phentsize);
    if (phnum != 0 && !within(phoff, program_headers, size)) {
        return cutShort(Format::Elf, namedPastEnd("a program header table", phoff, program_headers, size));
    }
    // Entries smaller than the class's own are not ours to read; the loader refuses them.
    if (phentsize >= l.program_header) {
        std::vector<unsigned char> entries;
        constexpr uint64_t kBatch = 64; // program headers read at once
        for (uint64_t first = 0; first < phnum; first += kBatch) {
            const uint64_t count = phnum - first < kBatch ? phnum - first : kBatch;
            entries.resize(static_cast<std::size_t>(count * phentsize));
            if (!file.read(phoff + first * phentsize, entries.data(), entries.size())) {
                return unreadable(Format::Elf, file);
            }
            for (uint64_t i = 0; i < count; ++i) {
                const unsigned char *ph = entries.data() + static_cast<std::size_t>(i * phentsize);
                const uint64_t offset = le(ph + l.p_offset, l.word);
                const uint64_t filesz = le(ph + l.p_filesz, l.word);
                if (le(ph, 4) == kPtLoad && filesz != 0 && !within(offset, filesz, size)) {
                    return cutShort(Format::Elf, namedPastEnd("a segment", offset, filesz, size));
                }
            }
        }
    }

    const uint64_t section_headers = product(shnum, shentsize);
    if (shoff != 0 && shnum != 0 && !within(shoff, section_headers, size)) {
        return cutShort(Format::Elf, namedPastEnd("a section header table", shoff, section_headers, size));
    }
    return {Format::Elf, ""};
}

// ---- PE ----------------------------------------------------------------------------------------

constexpr uint64_t kMzHeader = 64;      // the DOS header; e_lfanew is its last field
constexpr int kLfanew = 0x3c;           // e_lfanew: where the PE header starts
constexpr uint64_t kPeHeader = 24;      // "PE\0\0" and the 20-byte file header
constexpr uint64_t kSectionHeader = 40; // IMAGE_SECTION_HEADER
constexpr uint64_t kSymbol = 18;        // one COFF symbol record
constexpr uint16_t kPe32 = 0x10b;       // optional header magic, 32-bit image
constexpr uint16_t kPe32Plus = 0x20b;   // optional header magic, 64-bit image
constexpr uint64_t kSecurityEntry = 4;  // data directory entry whose address is a file offset

std::string sectionName(const unsigned char *header, uint64_t index) {
    std::string name;
    for (int i = 0; i < 8 && header[i] != 0; ++i) {
        name += static_cast<char>(header[i]);
    }
    // "/123" names a long name in the string table; the index says enough then.
    bool plain = !name.empty() && name[0] != '/';
    for (const char c : name) {
        plain = plain && c > ' ' && c < 0x7f;
    }
    return "section " + std::to_string(index) + (plain ? " (" + name + ")" : "");
}

// The raw data of each of the `sections` headers of the section table at `table_at` (the table
// itself known to lie in the file).
Finding checkPeSections(ImageFile &file, uint64_t table_at, uint64_t sections) {
    const uint64_t size = file.size();
    std::vector<unsigned char> table(static_cast<std::size_t>(sections * kSectionHeader));
    if (!table.empty() && !file.read(table_at, table.data(), table.size())) {
        return unreadable(Format::Pe, file);
    }
    for (uint64_t i = 0; i < sections; ++i) {
        const unsigned char *s = table.data() + static_cast<std::size_t>(i * kSectionHeader);
        const uint64_t raw_size = le(s + 16, 4);
        const uint64_t raw_at = le(s + 20, 4);
        if (raw_size != 0 && !within(raw_at, raw_size, size)) {
            return cutShort(Format::Pe, namedPastEnd(sectionName(s, i), raw_at, raw_size, size));
        }
    }
    return {Format::Pe, ""};
}

// The COFF symbol table, and the string table that always follows it and begins with its own
// size. The linker writes them even without symbols when a section's name is too long for its
// header ("/4" names the text at offset 4 of the string table).
Finding checkPeSymbols(ImageFile &file, uint64_t symbols_at, uint64_t symbols) {
    if (symbols_at == 0) {
        return {Format::Pe, ""};
    }
    const uint64_t size = file.size();
    const uint64_t symbols_size = symbols * kSymbol;
    if (!within(symbols_at, symbols_size, size)) {
        return cutShort(Format::Pe, namedPastEnd("a symbol table", symbols_at, symbols_size, size));
    }
    const uint64_t strings_at = symbols_at + symbols_size;
    if (!within(strings_at, 4, size)) {
        return cutShort(Format::Pe, namedPastEnd("a string table", strings_at, 4, size));
    }
    unsigned char length[4];
    if (!file.read(strings_at, length, 4)) {
        return unreadable(Format::Pe, file);
    }
    const uint64_t strings_size = le(length, 4);
    if (strings_size >= 4 && !within(strings_at, strings_size, size)) {
        return cutShort(Format::Pe, namedPastEnd("a string table", strings_at, strings_size, size));
    }
    return {Format::Pe, ""};
}

// The security directory, unlike every other, gives a file offset: the certificates a signed
// library carries at its end. `optional` holds the first `optional_read` bytes of a PE32 (or
// PE32+) optional header.
Finding checkPeCertificates(const unsigned char *optional, std::size_t optional_read, bool pe32, uint64_t size) {
    const std::size_t count_at = pe32 ? 92 : 108;
    const std::size_t entry_at = (pe32 ? 96 : 112) + kSecurityEntry * 8;
    if (optional_read >= entry_at + 8 && le(optional + count_at, 4) > kSecurityEntry) {
        const uint64_t at = le(optional + entry_at, 4);
        const uint64_t length = le(optional + entry_at + 4, 4);
        if (at != 0 && length != 0 && !within(at, length, size)) {
            return cutShort(Format::Pe, namedPastEnd("a certificate table", at, length, size));
        }
    }
    return {Format::Pe, ""};
}

Finding checkPe(ImageFile &file, const unsigned char *head) {
    const uint64_t size = file.size();
    if (size < kMzHeader) {
        return cutShort(Format::Pe, headerPastEnd("an MZ header", kMzHeader, size));
    }
    const uint64_t pe = le(head + kLfanew, 4);
    if (!within(pe, 4, size)) {
        return cutShort(Format::Pe, namedPastEnd("a PE header", pe, kPeHeader, size));
    }
    unsigned char header[kPeHeader];
    if (!file.read(pe, header, 4)) {
        return unreadable(Format::Pe, file);
    }
    // An MZ file without a PE header behind it is some other program: the loader says so.
    if (std::memcmp(header, "PE\0\0", 4) != 0) {
        return {Format::Other, ""};
    }
    if (!within(pe, kPeHeader, size)) {
        return cutShort(Format::Pe, namedPastEnd("a PE header", pe, kPeHeader, size));
    }
    if (!file.read(pe + 4, header + 4, kPeHeader - 4)) {
        return unreadable(Format::Pe, file);
    }
    const uint64_t sections = le(header + 6, 2);
    const uint64_t symbols_at = le(header + 12, 4);
    const uint64_t symbols = le(header + 16, 4);
    const uint64_t optional_size = le(header + 20, 2);

    const uint64_t optional_at = pe + kPeHeader;
    if (!within(optional_at, optional_size, size)) {
        return cutShort(Format::Pe, namedPastEnd("an optional header", optional_at, optional_size, size));
    }
    // The part of the optional header read here ends with the security directory entry.
    unsigned char optional[152] = {};
    const std::size_t optional_read =
        static_cast<std::size_t>(optional_size < sizeof optional ? optional_size : sizeof optional);
    if (!file.read(optional_at, optional, optional_read)) {
        return unreadable(Format::Pe, file);
    }

    const uint64_t table_at = optional_at + optional_size;
    const uint64_t table_size = sections * kSectionHeader;
    if (!within(table_at, table_size, size)) {
        return cutShort(Format::Pe, namedPastEnd("a section table", table_at, table_size, size));
    }

    const uint64_t magic = optional_read >= 2 ? le(optional, 2) : 0;
    const bool known = magic == kPe32 || magic == kPe32Plus;
    if (known && optional_read >= 64) {
        const uint64_t headers_size = le(optional + 60, 4); // SizeOfHeaders, in both layouts
        if (headers_size > size) {
            return cutShort(Format::Pe, "the file is cut short: its headers say they take " +
                                            byteRange(0, headers_size) + " but the file has " + byteCount(size));
        }
    }

    Finding f = checkPeSections(file, table_at, sections);
    if (f.problem.empty()) {
        f = checkPeSymbols(file, symbols_at, symbols);
    }
    if (f.problem.empty() && known) {
        f = checkPeCertificates(optional, optional_read, magic == kPe32, size);
    }
    return f;
}

// ---- which format ------------------------------------------------------------------------------

// Whether the file's first `have` bytes begin `magic`, or are all of the file and a start of it.
bool startsWith(const unsigned char *head, uint64_t have, const char *magic, std::size_t length) {
    const std::size_t n = have < length ? static_cast<std::size_t>(have) : length;
    return n > 0 && std::memcmp(head, magic, n) == 0;
}

Finding check(ImageFile &file) {
    const uint64_t size = file.size();
    unsigned char head[64] = {};
    const std::size_t have = static_cast<std::size_t>(size < sizeof head ? size : sizeof head);
    if (have > 0 && !file.read(0, head, have)) {
        return unreadable(Format::Other, file);
    }
    // The class (byte 4) and the byte order (byte 5) say which layout the headers have.
    if (startsWith(head, have, "\177ELF", 4)) {
        if (have < 6) {
            // Too short to say its class: even the smaller, 32-bit header is not there.
            return cutShort(Format::Elf, "the file is cut short: an ELF file header takes at least " +
                                             byteCount(kElf32.file_header) + " but the file has " + byteCount(size));
        }
        if ((head[4] == 1 || head[4] == 2) && head[5] == 1) {
            return checkElf(file, head);
        }
        return {Format::Other, ""};
    }
    if (startsWith(head, have, "MZ", 2)) {
        return checkPe(file, head);
    }
    return {Format::Other, ""};
}

} // namespace

LibraryImage LibraryImage::examine(const std::string &path) {
    ImageFile file(path);
    if (!file.error().empty()) {
        const Finding f = unreadable(Format::Other, file);
        return LibraryImage(f.format, f.problem);
    }
    Finding f = check(file);
    return LibraryImage(f.format, std::move(f.problem));
}

} // namespace modhost
