// The library's two exports: zr_Fader is its one module.
#include "Fader.h"
#include "FaderGui.h"

#include "se_module_entry.h"

namespace {
constexpr const char kName[] = "zr_Fader";
constexpr se::ModuleEntry kModules[] = {
    {kName, kName, "zr_Fader: a stereo fader with a level in decibels and a mute that ramps", se::kWordA, se::kWordB,
     &se::MakeSide<Fader>, &se::MakeSide<FaderGui>},
};
} // namespace

SE_MODULE_ENTRY_POINTS(kModules)
