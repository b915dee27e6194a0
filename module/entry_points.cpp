#include "entry_points.h"

#include "GuiModule.h"
#include "Module.h"

namespace {
constexpr const char kModuleName[] = "zr_TextStash";
// The library's one module, at index 0: one text for its name, id and about text.
constexpr se::ModuleEntry kModules[] = {
    {kModuleName, kModuleName, kModuleName, se::kWordA, se::kWordB, &se::MakeSide<Module>, &se::MakeSide<GuiModule>},
};
} // namespace

SE_MODULE_ENTRY_POINTS(kModules)
