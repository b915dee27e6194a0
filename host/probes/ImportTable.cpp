#include "probes/ImportTable.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace modhost {

namespace {

// A loaded image read through its headers; every address handed out lies inside the image.
class LoadedImage {
  public:
    explicit LoadedImage(const void *base) : m_base(static_cast<const unsigned char *>(base)) {
        if (m_base == nullptr) {
            return;
        }
        const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(m_base);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) {
            return;
        }
        const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(m_base + dos->e_lfanew);
        if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) {
            return;
        }
        m_size = nt->OptionalHeader.SizeOfImage;
        if (nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT) {
            m_imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        }
    }

    const IMAGE_DATA_DIRECTORY &imports() const { return m_imports; }

    // The object of `length` bytes at `rva`, or null where it does not lie inside the image.
    const void *at(uint32_t rva, std::size_t length) const {
        if (m_size == 0 || rva == 0 || rva > m_size || length > m_size - rva) {
            return nullptr;
        }
        return m_base + rva;
    }

    // The zero-terminated text at `rva`, if it ends inside the image.
    bool text(uint32_t rva, std::string &out) const {
        const char *start = static_cast<const char *>(at(rva, 1));
        if (start == nullptr) {
            return false;
        }
        const void *end = std::memchr(start, 0, m_size - rva);
        if (end == nullptr) {
            return false;
        }
        out.assign(start, static_cast<const char *>(end));
        return true;
    }

  private:
    const unsigned char *m_base;
    uint32_t m_size = 0;
    IMAGE_DATA_DIRECTORY m_imports{};
};

} // namespace

std::vector<ImportedFunction> importedFunctions(const void *image) {
    std::vector<ImportedFunction> out;
    const LoadedImage loaded(image);
    const IMAGE_DATA_DIRECTORY &directory = loaded.imports();
    const std::size_t descriptors = directory.Size / sizeof(IMAGE_IMPORT_DESCRIPTOR);
    for (std::size_t d = 0; d < descriptors; ++d) {
        const auto *descriptor = static_cast<const IMAGE_IMPORT_DESCRIPTOR *>(
            loaded.at(directory.VirtualAddress + static_cast<uint32_t>(d * sizeof(IMAGE_IMPORT_DESCRIPTOR)),
                      sizeof(IMAGE_IMPORT_DESCRIPTOR)));
        if (descriptor == nullptr || descriptor->Name == 0) {
            break; // the directory ends with a descriptor of zeros
        }
        std::string dll;
        if (!loaded.text(descriptor->Name, dll)) {
            continue;
        }
        // The names stand in the lookup table; the address table beside it holds what the loader
        // bound. An image without the lookup table has only bound addresses left, and no names.
        const uint32_t names = descriptor->OriginalFirstThunk;
        if (names == 0) {
            continue;
        }
        for (uint32_t k = 0;; ++k) {
            const uint32_t offset = k * static_cast<uint32_t>(sizeof(IMAGE_THUNK_DATA));
            const auto *name_entry =
                static_cast<const IMAGE_THUNK_DATA *>(loaded.at(names + offset, sizeof(IMAGE_THUNK_DATA)));
            const auto *slot_entry = static_cast<const IMAGE_THUNK_DATA *>(
                loaded.at(descriptor->FirstThunk + offset, sizeof(IMAGE_THUNK_DATA)));
            if (name_entry == nullptr || slot_entry == nullptr || name_entry->u1.AddressOfData == 0) {
                break;
            }
            if (IMAGE_SNAP_BY_ORDINAL(name_entry->u1.Ordinal)) {
                continue;
            }
            // IMAGE_IMPORT_BY_NAME: a 2-byte hint, then the name.
            std::string function;
            if (!loaded.text(static_cast<uint32_t>(name_entry->u1.AddressOfData) + 2, function)) {
                continue;
            }
            // The slot is written by the loader and, through replaceImport, by the host.
            void **slot = reinterpret_cast<void **>(const_cast<IMAGE_THUNK_DATA *>(slot_entry));
            out.push_back(ImportedFunction{dll, function, slot});
        }
    }
    return out;
}

bool replaceImport(void **slot, void *function) {
    // The table may share its page with code (some linkers put it in the text section): the page
    // keeps its execute right while it is writable.
    MEMORY_BASIC_INFORMATION page{};
    if (VirtualQuery(slot, &page, sizeof page) != sizeof page || page.State != MEM_COMMIT) {
        return false;
    }
    const DWORD executable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    const DWORD writable = (page.Protect & executable) != 0 ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE;
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, writable, &old)) {
        return false;
    }
    // Other threads may be calling through the slot: one aligned pointer-sized store, seen whole.
    InterlockedExchangePointer(slot, function);
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof *slot, old, &ignored);
    return true;
}

} // namespace modhost
