// The library's two exports, with C linkage (se_sdk2_add_module exports these and nothing else),
// defined by the framework over the table of the library's modules: index 0 is its one module.
// The property words are the family's (the host application reads them to place and show the
// module; the library gives them no meaning of its own). To add a module, add a line.
#include "AudioModule.h"
#include "GuiModule.h"

#include "se_module_entry.h"

namespace {
constexpr const char kName[] = "@NAME@";
constexpr se::ModuleEntry kModules[] = {
    {kName, kName, "@NAME@: a stereo gain, smoothed", se::kWordA, se::kWordB, &se::MakeSide<AudioModule>,
     &se::MakeSide<GuiModule>},
};
} // namespace

SE_MODULE_ENTRY_POINTS(kModules)
