/* The protocol headers compile as C (the host side may be written in C), and C sees the same
 * record sizes as C++. */
#include "se_protocol.h"

size_t c_size_of_module_record(void) { return sizeof(SEModuleRecord); }
size_t c_size_of_gui_record(void) { return sizeof(SEGuiRecord); }
size_t c_size_of_pin_properties(void) { return sizeof(SEPinProperties); }
size_t c_size_of_event(void) { return sizeof(SEEvent); }
size_t c_size_of_process_member_info(void) { return sizeof(SEProcessMemberInfo); }
size_t c_size_of_module_properties(void) { return sizeof(SEModuleProperties); }
