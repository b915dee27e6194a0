// Module: the audio side of zr_TextStash.
//
// All four pins are user-interface communication pins, so this side sets up no live pin and does
// no signal processing; its process function only makes host call 10.
#ifndef TEXTSTASH_MODULE_H
#define TEXTSTASH_MODULE_H

#include "SEModule_base.h"

class Module : public SEModule_base {
  public:
    Module(SEHostCallback callback, int32_t host_handle);
    ~Module() override;
    void OnPinStatusChanged(SEPin *pin) override;
    // Installs ProcessIdle, then runs the base Open.
    void Open() override;
    // Describes IO_TEXT, COPY, PASTE and BUFFER (indices 0 to 3). Writes name, direction,
    // datatype and flags only: the other fields keep what the caller put there.
    bool GetPinProperties(int32_t index, SEPinProperties *properties) override;

  private:
    // Host call 10 and nothing else. noexcept: its entry needs no exception handler, so the host's
    // process call costs what a plain function making host call 10 costs.
    void ProcessIdle(int32_t buffer_offset, int32_t sample_frames) noexcept;
};

#endif
