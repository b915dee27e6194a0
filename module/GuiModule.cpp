#include "GuiModule.h"

#include "pin_layout.h"

#include <new>
#include <string>

using namespace textstash;

GuiModule::GuiModule(SEHostCallback callback, int32_t host_handle) : SEGUI_base(callback, host_handle) {}

GuiModule::~GuiModule() { CallHost(22, 0, 0, nullptr, 0.0f); }

void GuiModule::OnStart(bool flag) {
    CallHost(22, 0, 0, nullptr, 0.0f);
    SEGUI_base::OnStart(flag);
}

bool GuiModule::OnHostOpcode10() { return true; }

void GuiModule::OnHostOpcode6(int32_t, int32_t, void *) {}

void GuiModule::OnPinValueChanged(SEGuiPin &pin) {
    struct Route {
        int32_t trigger, source, target;
    };
    Route route;
    switch (pin.GetIndex()) {
    case kCopy: route = {kCopy, kIoText, kBuffer}; break;
    case kPaste: route = {kPaste, kBuffer, kIoText}; break;
    default: // our own writes to IO_TEXT and BUFFER come back here and end at once
        return;
    }

    // GetPin hands out one accessor for the whole library: take it afresh for every call.
    const float value = GetPin(route.trigger).GetFloat();
    if (!(value <= 0.0f)) { // positive, or not a number
        return;
    }
    // The first reading is only measured; texts shorter than two bytes are not copied. Its first
    // two bytes tell, so a long text is not run through for this.
    if (GetPin(route.source).GetTextLength(2) < 2) {
        return;
    }
    try {
        // The second reading already ends at its first zero byte, so it is the text to write.
        const std::string text = GetPin(route.source).GetText();
        GetPin(route.target).SetText(text);
    } catch (const std::bad_alloc &) {
        // Out of memory: the copy is abandoned, nothing is written, and the host keeps running.
    }
}
