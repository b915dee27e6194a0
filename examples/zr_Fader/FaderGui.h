// FaderGui: the user-interface side of zr_Fader. It has nothing to draw in a headless host; the
// host tells it of LEVEL, the one pin both sides see, and it keeps the last value for a panel to
// show.
#ifndef ZR_FADER_FADERGUI_H
#define ZR_FADER_FADERGUI_H

#include "SEGUI_base.h"

class FaderGui : public SEGUI_base {
  public:
    FaderGui(SEHostCallback callback, int32_t host_handle) : SEGUI_base(callback, host_handle) {}
    void OnPinValueChanged(SEGuiPin &pin) override;
    float Level() const { return m_level_db; }

  private:
    float m_level_db = 0.0f;
};

#endif
