// The module's two instances hosted by the host library, as the host application holds them:
// the pins described by the audio side, their values held by the host.
#ifndef TESTS_SUPPORT_MODULE_FIXTURE_H
#define TESTS_SUPPORT_MODULE_FIXTURE_H

#include "GuiModule.h"
#include "Module.h"
#include "instance/AudioInstance.h"
#include "instance/GuiInstance.h"

#include <gtest/gtest.h>

namespace testing_support {

class ModuleFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        auto *audio_module = new Module(modhost::AudioInstance::callback(), audio.handle());
        audio.attach(audio_module->GetRecord());
        gui.setPins(audio.describePins());
        auto *gui_module = new GuiModule(modhost::GuiInstance::callback(), gui.handle());
        gui.attach(gui_module->GetRecord());
        trace.clear();
    }
    void TearDown() override {
        EXPECT_TRUE(audio.faults().empty());
        EXPECT_TRUE(gui.faults().empty());
    }

    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    modhost::AudioInstance audio{trace};
    modhost::GuiInstance gui{trace};
};

} // namespace testing_support

#endif
