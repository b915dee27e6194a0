/*
 * Describes the pins of the table in pin_layout.h to the host and otherwise idles: the process
 * function that Open installs makes one host call and leaves the samples alone.
 */
#include "Module.h"

#include "pin_layout.h"

Module::Module(SEHostCallback callback, int32_t host_handle) : SEModule_base(callback, host_handle) {}

Module::~Module() = default;

void Module::OnPinStatusChanged(SEPin *) {}

void Module::Open() {
    SetProcessFunction(ProcessMember<&Module::ProcessIdle>());
    SEModule_base::Open();
}

bool Module::GetPinProperties(int32_t index, SEPinProperties *properties) {
    // Refused before properties is touched, so an index without a pin leaves the caller's record
    // as it was.
    if (index < 0 || index >= textstash::kPinCount) {
        return false;
    }
    const textstash::PinDescription &pin = textstash::kPins[index];
    properties->name = pin.name;
    properties->direction = pin.direction;
    properties->datatype = pin.datatype;
    properties->flags = IO_UI_COMMUNICATION;
    return true;
}

void Module::ProcessIdle(int32_t, int32_t) noexcept { CallHost(10); }
