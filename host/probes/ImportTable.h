// ImportTable: the import address table of an image this process has loaded (Windows): every
// function the image imports by name, with the DLL it names and the slot the loader bound it in,
// and the means to put another function in a slot. The image's own calls of an imported function
// go through its slot, so a function put there sees every call the image makes of it, and nothing
// else in the process does.
#ifndef MODHOST_PROBES_IMPORTTABLE_H
#define MODHOST_PROBES_IMPORTTABLE_H

#if defined(_WIN32)

#include <string>
#include <vector>

namespace modhost {

struct ImportedFunction {
    std::string dll;      // as the image names it ("msvcrt.dll", "KERNEL32.dll")
    std::string function; // the imported name; functions imported by ordinal are not listed
    void **slot;          // where the loader put the function's address, inside the image
};

// The image loaded at `image` (the loader's module handle), its imports by name in the order of
// its import directory. Empty for null, for an image without imports and for headers that do not
// hold together (an import outside the image is left out).
std::vector<ImportedFunction> importedFunctions(const void *image);

// Puts `function` in `slot`, the page made writable for the while and its protection restored
// after. False, and the slot as it was, where the page cannot be made writable.
bool replaceImport(void **slot, void *function);

} // namespace modhost

#endif

#endif
