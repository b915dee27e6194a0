// SEGUI_base: the base class of every user-interface-side instance.
//
// It holds the host callback and the SEGuiRecord by which the host knows the instance, turns each
// dispatcher call into one of the virtual operations below, offers CallHost and a few wrappers,
// and hands out pin accessors. Every virtual operation has a default that does nothing (or
// answers false). Instances are made with `new` by makeModule and end themselves at GDM_CLOSE;
// the record holds the instance's own address, so an instance can be neither copied nor moved.
//
// [host]: reached from the host's dispatcher call. [module]: for module code inside such a call.
#ifndef SE_SDK2_SEGUI_BASE_H
#define SE_SDK2_SEGUI_BASE_H

#include "SEGuiPin.h"
#include "se_protocol.h"

class SEGUI_base {
  public:
    SEGUI_base(SEHostCallback callback, int32_t host_handle);
    SEGUI_base(const SEGUI_base &) = delete;
    SEGUI_base &operator=(const SEGUI_base &) = delete;

    // Virtual operations, in slot order. A derived class keeps the order.
    virtual ~SEGUI_base();
    virtual intptr_t Dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float option); // [host]
    virtual void OnStart(bool flag);                                     // [host] GDM_START; flag: index was 1
    virtual void Close();                                                // [host] GDM_CLOSE, before destruction
    virtual void OnHostOpcode2(int32_t index, void *ptr);                // [host]
    virtual void OnHostOpcode3(void *ptr, float option, SEPoint point);  // [host] point = {index, value}
    virtual void OnHostOpcode4(void *ptr, float option, SEPoint point);  // [host]
    virtual void OnHostOpcode5(void *ptr, float option, SEPoint point);  // [host]
    virtual void OnHostOpcode8(void *ptr);                               // [host]
    virtual void OnHostOpcode9(void *ptr);                               // [host]
    virtual bool OnHostOpcode10();                                       // [host] answers the dispatcher's 1/0
    virtual void OnHostOpcode11(int32_t index);                          // [host]
    virtual void OnHostOpcode12(int32_t index);                          // [host]
    virtual void OnHostOpcode6(int32_t value, int32_t index, void *ptr); // [host] value comes first
    // [host] GDM_PIN_VALUE_CHANGED. `pin` is the handler's own accessor, valid during the call;
    // GetPin inside the handler does not change it.
    virtual void OnPinValueChanged(SEGuiPin &pin);

    // The address makeModule hands to the host.
    SEGuiRecord *GetRecord() { return &m_record; }

    // [module] Calls the host with this instance's record first; answers the host's result
    // unchanged. The instance must have a host callback (contract check).
    intptr_t CallHost(int32_t opcode, int32_t index, int32_t value, void *ptr, float option);

    // [module] The library's one shared accessor, re-pointed to pin `index` of this instance.
    // Use it at once: the next GetPin on any instance re-points it; copy it to keep it.
    SEGuiPin &GetPin(int32_t index);

    // [module] Host calls 8, 18, 19 and 20; each answers the host's result.
    intptr_t SendOpcode8(int32_t index, int32_t value, void *ptr);
    intptr_t SendOpcode18(void *ptr);
    intptr_t SendOpcode19(void *ptr);
    bool TestOpcode20(void *ptr);

  protected:
    SEHostCallback seaudioMaster;
    SEGuiRecord m_record;

  private:
    static intptr_t SE_CALL GuiDispatcher(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                          float option) noexcept;
};

#endif
