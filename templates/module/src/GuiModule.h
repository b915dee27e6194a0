// The user-interface side of @NAME@: whenever Label changes, Length shows its length.
#ifndef @NAME@_GUIMODULE_H
#define @NAME@_GUIMODULE_H

#include "SEGUI_base.h"

class GuiModule : public SEGUI_base {
  public:
    using SEGUI_base::SEGUI_base;
    void OnPinValueChanged(SEGuiPin &pin) override;
};

#endif
