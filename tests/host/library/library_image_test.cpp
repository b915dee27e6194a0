// A library file is checked against its own headers before the platform's loader maps it: a copy
// of the built library cut short anywhere, and hand-made headers that name parts past the end, are
// refused with a message, never handed to the loader (where they would end the process).
#include "library/LibraryImage.h"
#include "library/ModuleLibrary.h"
#include "test_files.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

using modhost::LibraryImage;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

#if defined(_WIN32)
// Checks the verdict of LibraryImage::examine on a file's headers, and that ModuleLibrary::open
// passes a refusal on word for word. Inputs come from two sources: prefixes of the built library,
// cut at fixed, header-derived and spread offsets, and tiny images built byte by byte with put and
// then spoilt. Files are written to the test output folder, examined, and in the refusal tests
// also opened through loadError, whose text must repeat the image's own problem. That equality is
// what shows the header check refused the file and not the platform's loader. Intact images and
// foreign formats serve as controls.
constexpr LibraryImage::Format kPlatformFormat = LibraryImage::Format::Pe;
#else
constexpr LibraryImage::Format kPlatformFormat = LibraryImage::Format::Elf;
#endif

using testing_support::readFile;
using testing_support::writeOutputFile;

// Reads a little-endian number by starting at its highest byte and shifting down, so bytes 34 12
// with width 2 give 0x12, then 0x1234. An offset past the end throws from at() and so fails the
// test.
uint64_t field(const std::string &bytes, std::size_t at, int width) {
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return v;
}

// The inverse of field: lowest byte first, so 0x14c in width 2 is stored as 4c 01. It overwrites
// in place and does not grow the string; bits above the width are dropped.
void put(std::string &bytes, std::size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// What ModuleLibrary::open throws for the file, or "(loaded)".
std::string loadError(const std::string &path) {
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    try {
        // The returned library is a temporary, gone at the end of this statement, so a file that
        // does load is not kept open for the next write to the same path. Exceptions other than
        // LoadError pass through and fail the test.
        modhost::ModuleLibrary::open(path, trace);
    } catch (const modhost::LoadError &e) {
        return e.what();
    }
    return "(loaded)";
}

// Cut points inside the built library's own headers: around the program header and section header
// tables (ELF), or the PE header, optional header, section table and first section (PE).
std::vector<uint64_t> headerCuts(const std::string &sem) {
    std::vector<uint64_t> cuts;
    if (sem.compare(0, 4, "\177ELF") == 0) {
        // Byte 4 is the ELF class, 2 meaning 64-bit. The wider address fields move the later
        // header fields, hence the paired offsets below.
        const bool wide = sem.at(4) == 2;
        const uint64_t phoff = field(sem, wide ? 32 : 28, wide ? 8 : 4);
        const uint64_t shoff = field(sem, wide ? 40 : 32, wide ? 8 : 4);
        const uint64_t phentsize = field(sem, wide ? 54 : 42, 2);
        const uint64_t phnum = field(sem, wide ? 56 : 44, 2);
        const uint64_t shentsize = field(sem, wide ? 58 : 46, 2);
        // In order: inside the first program header, inside the second, one byte short of the
        // table's end, just before the section headers, and inside the second section header. With
        // phoff 64 and phentsize 56 the first two are 65 and 123.
        cuts = {phoff + 1, phoff + phentsize + 3, phoff + phnum * phentsize - 1, shoff, shoff + shentsize + 1};
    } else {
        const uint64_t pe = field(sem, 0x3c, 4);
        const uint64_t optional_size = field(sem, pe + 20, 2);
        // The section table follows the 4-byte signature, the 20-byte file header and the optional
        // header, whose size is read from the file. With pe 64 and 224 optional bytes it starts at
        // 312.
        const uint64_t table = pe + 24 + optional_size;
        const uint64_t table_end = table + 40 * field(sem, pe + 6, 2);
        const uint64_t first_raw = field(sem, table + 20, 4);
        // One cut for each part in file order: signature, file header, optional header, its last
        // byte, the second 40-byte section header, the table's last byte, and the first section's
        // raw data after one byte.
        cuts = {pe + 2, pe + 10, pe + 24 + 8, table - 1, table + 41, table_end - 1, first_raw + 1};
    }
    return cuts;
}

// The control for the cut tests: since a full copy written by the same helper is accepted and
// loads, a refusal below comes from the missing bytes and not from the copying.
TEST(LibraryImage, TheBuiltLibraryAndAWholeCopyOfItAreAccepted) {
    const LibraryImage built = LibraryImage::examine(TEXTSTASH_SEM);
    EXPECT_TRUE(built.whole()) << built.problem();
    EXPECT_EQ(built.problem(), "");
    EXPECT_EQ(built.format(), kPlatformFormat);

    // The copy made the way the cut copies below are made loads and lists its module.
    const std::string copy = writeOutputFile("whole-copy.sem", readFile(TEXTSTASH_SEM));
    EXPECT_TRUE(LibraryImage::examine(copy).whole());
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    auto library = modhost::ModuleLibrary::open(copy, trace);
    ASSERT_EQ(library->modules().size(), 1u);
}

TEST(LibraryImage, EveryCutOfTheBuiltLibraryIsRefusedAsCutShortBeforeTheLoaderSeesIt) {
    const std::string sem = readFile(TEXTSTASH_SEM);
    const uint64_t size = sem.size();
    // Keeps the fixed cut points below, up to 8192, well inside the file.
    ASSERT_GT(size, 16384u);

    // A set, because header-derived and spread cuts may repeat these numbers; a repeated cut would
    // only write and examine the same prefix twice.
    std::set<uint64_t> cuts = {1,    2,    3,    4,    5,        6,        16,           40,       52,      60,
                               63,   64,   65,   100,  200,      400,      1000,         1023,     1024,    3000,
                               4095, 4096, 4097, 8192, size / 4, size / 2, size * 3 / 4, size - 4, size - 1};
    for (const uint64_t cut : headerCuts(sem)) {
        cuts.insert(cut);
    }
    // And cuts spread over the whole file, at odd distances so they fall at no alignment.
    for (uint64_t cut = 1; cut < size; cut += size / 61 + 7) {
        cuts.insert(cut);
    }

    const std::string path = std::string(TEXTSTASH_TEST_OUTPUT) + "/cut-short.sem";
    for (const uint64_t cut : cuts) {
        // Header cuts are computed from the file's own fields, so their range is checked before
        // use. A cut of 0 would give an empty file, which counts as another format, and a cut at
        // size would give the whole library.
        ASSERT_GT(cut, 0u);
        ASSERT_LT(cut, size);
        writeOutputFile("cut-short.sem", sem.substr(0, static_cast<std::size_t>(cut)));

        const LibraryImage image = LibraryImage::examine(path);
        EXPECT_FALSE(image.whole()) << "cut at " << cut;
        EXPECT_THAT(image.problem(), StartsWith("the file is cut short: ")) << "cut at " << cut;
        // The unit is part of the match, so a count of 12 cannot be satisfied by a message that
        // says 120.
        EXPECT_THAT(image.problem(), HasSubstr("the file has " + std::to_string(cut) + (cut == 1 ? " byte" : " bytes")))
            << "cut at " << cut;
        // Holds even for the one-byte cut: the format must be settled from whatever start of the
        // signature is there, or the stub would pass as a foreign file.
        EXPECT_EQ(image.format(), kPlatformFormat) << "cut at " << cut;

        EXPECT_EQ(loadError(path), "cannot load library '" + path + "': " + image.problem()) << "cut at " << cut;
    }
}

// Small whole images of each layout, to be spoilt one header field at a time.
std::string elf32() {
    // Fields left at zero matter too: no section header table is named, and the segment's file
    // offset is 0.
    std::string b(256, '\0');
    b.replace(0, 6, "\177ELF\x01\x01");
    put(b, 16, 3, 2);  // e_type ET_DYN
    put(b, 28, 52, 4); // e_phoff
    put(b, 40, 52, 2); // e_ehsize
    put(b, 42, 32, 2); // e_phentsize
    put(b, 44, 1, 2);  // e_phnum
    put(b, 46, 40, 2); // e_shentsize
    put(b, 52, 1, 4);  // PT_LOAD
    // The segment covers bytes 0..256, exactly the file, so one byte more is already too many.
    put(b, 52 + 16, 256, 4);
    return b;
}

// Same shape as elf32 with the 64-bit layout: the program header sits at 64, right behind the
// larger file header, and its file offset and size are 8 bytes wide at 8 and 32 within it.
std::string elf64() {
    std::string b(256, '\0');
    b.replace(0, 6, "\177ELF\x02\x01");
    put(b, 16, 3, 2);
    put(b, 32, 64, 8); // e_phoff
    put(b, 52, 64, 2);
    put(b, 54, 56, 2); // e_phentsize
    put(b, 56, 1, 2);
    put(b, 58, 64, 2);
    put(b, 64, 1, 4); // PT_LOAD
    put(b, 64 + 32, 256, 8);
    return b;
}

// MZ header, PE header at 64, a 224-byte PE32 optional header, one section .text whose 512 bytes
// of raw data follow the 512 bytes of headers.
constexpr std::size_t kPe = 64, kOptional = kPe + 24, kTable = kOptional + 224;
std::string pe32() {
    std::string b(1024, '\0');
    b.replace(0, 2, "MZ");
    put(b, 0x3c, kPe, 4);
    // The explicit length keeps the two zero bytes. A plain literal would end at "PE", and
    // replacing four bytes by two would shift everything behind it.
    b.replace(kPe, 4, std::string("PE\0\0", 4));
    put(b, kPe + 4, 0x14c, 2); // i386
    put(b, kPe + 6, 1, 2);     // NumberOfSections
    put(b, kPe + 20, 224, 2);  // SizeOfOptionalHeader
    put(b, kOptional, 0x10b, 2);
    put(b, kOptional + 60, 512, 4); // SizeOfHeaders
    // The 16 directories of 8 bytes start at 96 in the optional header and end at 224, its full
    // size.
    put(b, kOptional + 92, 16, 4);  // NumberOfRvaAndSizes
    b.replace(kTable, 5, ".text");
    put(b, kTable + 16, 512, 4); // SizeOfRawData
    put(b, kTable + 20, 512, 4); // PointerToRawData
    return b;
}

// Shows that the unspoilt images pass, so that a refusal in the next test is due to the changed
// field. Both layouts are examined on either platform; they are not opened, as they hold headers
// and no code.
TEST(LibraryImage, HandMadeImagesOfEachLayoutAreWhole) {
    struct Case {
        const char *name;
        std::string bytes;
        LibraryImage::Format format;
    };
    const Case cases[] = {
        {"elf32", elf32(), LibraryImage::Format::Elf},
        {"elf64", elf64(), LibraryImage::Format::Elf},
        {"pe32", pe32(), LibraryImage::Format::Pe},
    };
    for (const Case &c : cases) {
        const LibraryImage image =
            LibraryImage::examine(writeOutputFile(std::string("whole-") + c.name + ".sem", c.bytes));
        EXPECT_TRUE(image.whole()) << c.name << ": " << image.problem();
        EXPECT_EQ(image.format(), c.format) << c.name;
    }
}

TEST(LibraryImage, HeadersThatNamePartsPastTheEndAreRefusedWithTheRangeTheyName) {
    struct Case {
        const char *name;
        std::string bytes;
        const char *problem; // after "the file is cut short: "
    };
    std::vector<Case> cases;
    // Takes the image by value, changes one field and files the result. Cases that need several
    // fields changed build their own copy and push it directly.
    auto spoil = [&](const char *name, std::string bytes, std::size_t at, uint64_t value, int width,
                     const char *problem) {
        put(bytes, at, value, width);
        cases.push_back({name, std::move(bytes), problem});
    };
    spoil("elf32 program headers past the end", elf32(), 28, 0x10000, 4,
          "its headers name a program header table at bytes 65536..65568 but the file has 256 bytes");
    // Eight headers of 32 bytes from byte 52 end at 308.
    spoil("elf32 too many program headers", elf32(), 44, 8, 2,
          "its headers name a program header table at bytes 52..308 but the file has 256 bytes");
    spoil("elf32 segment one byte too long", elf32(), 52 + 16, 257, 4,
          "its headers name a segment at bytes 0..257 but the file has 256 bytes");
    {
        // 0xffffff00 + 0x180 is 0x80 in 32 bits: inside the file, were the sum to wrap.
        std::string b = elf32();
        put(b, 52 + 4, 0xffffff00u, 4);
        put(b, 52 + 16, 0x180, 4);
        cases.push_back({"elf32 segment end past 32 bits", b,
                         "its headers name a segment at bytes 4294967040..4294967424 but the file has 256 bytes"});
    }
    {
        std::string b = elf32();
        put(b, 32, 200, 4); // e_shoff
        put(b, 48, 2, 2);   // e_shnum
        cases.push_back({"elf32 section headers past the end", b,
                         "its headers name a section header table at bytes 200..280 but the file has 256 bytes"});
        // Extended numbering: e_shnum 0 and the count in section 0's sh_size.
        put(b, 32, 100, 4);
        // The previous case holds its own copy of the bytes, so b can be reused. The count now
        // comes from offset 20 of the section header at 100: ten entries of 40 bytes end at 500.
        put(b, 48, 0, 2);
        put(b, 100 + 20, 10, 4);
        cases.push_back({"elf32 section count in section 0", b,
                         "its headers name a section header table at bytes 100..500 but the file has 256 bytes"});
    }
    {
        // 2^64 - 256 + 384 is 128 in 64 bits: inside the file, were the sum to wrap.
        std::string b = elf64();
        // The end does not fit in 64 bits, so the expected message gives a length and a start
        // where the other cases give a range.
        put(b, 64 + 8, 0xffffffffffffff00u, 8);
        put(b, 64 + 32, 0x180, 8);
        cases.push_back({"elf64 segment end past 64 bits", b,
                         "its headers name a segment at 384 bytes from byte 18446744073709551360 but the file has "
                         "256 bytes"});
    }
    spoil("elf64 too many program headers", elf64(), 56, 1000, 2,
          "its headers name a program header table at bytes 64..56064 but the file has 256 bytes");
    spoil("pe e_lfanew past the end", pe32(), 0x3c, 0x10000, 4,
          "its headers name a PE header at bytes 65536..65560 but the file has 1024 bytes");
    spoil("pe e_lfanew near 2^32", pe32(), 0x3c, 0xfffffff0u, 4,
          "its headers name a PE header at bytes 4294967280..4294967304 but the file has 1024 bytes");
    // The optional header starts at 88, and 88 + 65535 is 65623.
    spoil("pe optional header past the end", pe32(), kPe + 20, 0xffff, 2,
          "its headers name an optional header at bytes 88..65623 but the file has 1024 bytes");
    spoil("pe section table past the end", pe32(), kPe + 6, 100, 2,
          "its headers name a section table at bytes 312..4312 but the file has 1024 bytes");
    spoil("pe headers larger than the file", pe32(), kOptional + 60, 4096, 4,
          "its headers say they take bytes 0..4096 but the file has 1024 bytes");
    spoil("pe section one byte too long", pe32(), kTable + 16, 513, 4,
          "its headers name section 0 (.text) at bytes 512..1025 but the file has 1024 bytes");
    {
        std::string b = pe32();
        // 0xfffffe00 + 0x400 is 0x200 in 32 bits, a position inside the file, so the sum has to be
        // made in a wider type.
        put(b, kTable + 20, 0xfffffe00u, 4);
        put(b, kTable + 16, 0x400, 4);
        cases.push_back({"pe section end past 32 bits", b,
                         "its headers name section 0 (.text) at bytes 4294966784..4294967808 but the file has 1024 "
                         "bytes"});
    }
    {
        std::string b = pe32();
        // A symbol record takes 18 bytes, so ten from byte 1000 end at 1180.
        put(b, kPe + 12, 1000, 4); // PointerToSymbolTable
        put(b, kPe + 16, 10, 4);   // NumberOfSymbols
        cases.push_back({"pe symbol table past the end", b,
                         "its headers name a symbol table at bytes 1000..1180 but the file has 1024 bytes"});
        // With one symbol the string table begins at 1018. Its first four bytes hold its size,
        // counting themselves, so 64 gives an end of 1082.
        put(b, kPe + 16, 1, 4);
        put(b, 1018, 64, 4); // the string table's own size
        cases.push_back({"pe string table past the end", b,
                         "its headers name a string table at bytes 1018..1082 but the file has 1024 bytes"});
        // The symbol fits exactly, which leaves no room for the 4-byte size field expected at
        // 1024..1028.
        put(b, kPe + 12, 1024 - 18, 4); // the file ends right behind the one symbol
        cases.push_back({"pe string table missing", b,
                         "its headers name a string table at bytes 1024..1028 but the file has 1024 bytes"});
        // No symbols, but the string table that long section names refer to.
        put(b, kPe + 12, 1000, 4);
        put(b, kPe + 16, 0, 4);
        put(b, 1000, 29, 4);
        cases.push_back({"pe string table without symbols past the end", b,
                         "its headers name a string table at bytes 1000..1029 but the file has 1024 bytes"});
    }
    {
        std::string b = pe32();
        // Directory 4 lies 96 + 4 * 8 bytes into the optional header, its offset first and its
        // size four bytes later.
        put(b, kOptional + 96 + 4 * 8, 1000, 4); // the security directory: a file offset
        put(b, kOptional + 96 + 4 * 8 + 4, 100, 4);
        cases.push_back({"pe certificate table past the end", b,
                         "its headers name a certificate table at bytes 1000..1100 but the file has 1024 bytes"});
    }

    for (const Case &c : cases) {
        const std::string path = writeOutputFile("spoilt.sem", c.bytes);
        const LibraryImage image = LibraryImage::examine(path);
        EXPECT_FALSE(image.whole()) << c.name;
        EXPECT_EQ(image.problem(), std::string("the file is cut short: ") + c.problem) << c.name;
        // Both layouts are opened on either platform, so the header check has to come before the
        // loader gets to reject a foreign format.
        EXPECT_EQ(loadError(path), "cannot load library '" + path + "': " + image.problem()) << c.name;
    }
}

// whole() here means that no missing part was found, not that the file can be loaded. Files whose
// layout is not recognised get format Other, and the refusal is left to the loader.
TEST(LibraryImage, FilesOfOtherFormatsAreLeftToTheLoader) {
    std::string big_endian = elf32();
    // Byte 5 is the ELF data encoding; 2 means big-endian.
    big_endian[5] = 2;
    std::string dos_program = pe32();
    dos_program.replace(kPe, 4, std::string("NE\0\0", 4));
    std::string elf_class_3 = elf32();
    elf_class_3[4] = 3;
    const std::pair<const char *, std::string> cases[] = {
        {"empty", ""},
        {"text", "this is not a library\n"},
        {"big-endian ELF", big_endian},
        {"unknown ELF class", elf_class_3},
        {"MZ without a PE header", dos_program},
    };
    for (const auto &[name, bytes] : cases) {
        const std::string path = writeOutputFile("other-format.sem", bytes);
        const LibraryImage image = LibraryImage::examine(path);
        EXPECT_TRUE(image.whole()) << name << ": " << image.problem();
        EXPECT_EQ(image.format(), LibraryImage::Format::Other) << name;
        // The loader refuses it in its own words.
        const std::string error = loadError(path);
        EXPECT_THAT(error, StartsWith("cannot load library '" + path + "': ")) << name;
        EXPECT_THAT(error, Not(HasSubstr("cut short"))) << name;
    }
}

// Unreadable paths give an image with a problem text, not an exception from examine, and that text
// lacks the "cut short" wording.
TEST(LibraryImage, AFolderOrAMissingFileCannotBeRead) {
    const LibraryImage folder = LibraryImage::examine(TEXTSTASH_TEST_OUTPUT);
    EXPECT_FALSE(folder.whole());
    EXPECT_EQ(folder.problem(), "cannot read the file: it is a folder");
    EXPECT_EQ(loadError(TEXTSTASH_TEST_OUTPUT),
              std::string("cannot load library '") + TEXTSTASH_TEST_OUTPUT + "': cannot read the file: it is a folder");

    const LibraryImage missing = LibraryImage::examine(std::string(TEXTSTASH_TEST_OUTPUT) + "/no-such-library.sem");
    EXPECT_FALSE(missing.whole());
    // The reason after the prefix comes from the system and differs between platforms, so only its
    // presence is checked.
    EXPECT_THAT(missing.problem(), StartsWith("cannot read the file: "));
    EXPECT_GT(missing.problem().size(), std::string("cannot read the file: ").size()); // the system said why
}

} // namespace
