// GuiModule: the user-interface side of zr_TextStash, where the copy and the paste happen.
//
// When the host reports that COPY has changed and now reads 0.0 or below, the text of IO_TEXT is
// written to BUFFER; likewise PASTE writes BUFFER's text to IO_TEXT. The module keeps no text of
// its own: the stored text is BUFFER's value, which the host holds.
#ifndef TEXTSTASH_GUIMODULE_H
#define TEXTSTASH_GUIMODULE_H

#include "SEGUI_base.h"

class GuiModule : public SEGUI_base {
  public:
    GuiModule(SEHostCallback callback, int32_t host_handle);
    ~GuiModule() override; // host call 22, like OnStart
    void OnStart(bool flag) override;
    bool OnHostOpcode10() override; // true
    void OnHostOpcode6(int32_t value, int32_t index, void *ptr) override;
    void OnPinValueChanged(SEGuiPin &pin) override;
};

#endif
