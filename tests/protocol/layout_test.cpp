// The record layouts are the contract with a host binary we cannot rebuild. On 32-bit targets
// every offset and size is pinned by static_assert in the headers; these tests add what a
// compile-time check cannot say: C agrees with C++, and 64-bit builds widen exactly the fields
// that carry an address.
#include "se_protocol.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
size_t c_size_of_module_record(void);
size_t c_size_of_gui_record(void);
size_t c_size_of_pin_properties(void);
size_t c_size_of_event(void);
size_t c_size_of_process_member_info(void);
size_t c_size_of_module_properties(void);
}

TEST(Layout, CAndCppAgreeOnEveryRecordSize) {
    EXPECT_EQ(c_size_of_module_record(), sizeof(SEModuleRecord));
    EXPECT_EQ(c_size_of_gui_record(), sizeof(SEGuiRecord));
    EXPECT_EQ(c_size_of_pin_properties(), sizeof(SEPinProperties));
    EXPECT_EQ(c_size_of_event(), sizeof(SEEvent));
    EXPECT_EQ(c_size_of_process_member_info(), sizeof(SEProcessMemberInfo));
    EXPECT_EQ(c_size_of_module_properties(), sizeof(SEModuleProperties));
}

TEST(Layout, RecordSizesFollowTheAddressSize) {
    constexpr size_t a = sizeof(void *);
    // 32-bit: 48, 40, 32, 24, 16, 24 bytes. Wider addresses widen only the address fields.
    EXPECT_EQ(offsetof(SEModuleRecord, reserved2) + 16, sizeof(SEModuleRecord));
    EXPECT_EQ(sizeof(SEModuleRecord::dispatcher), a);
    EXPECT_EQ(sizeof(SEModuleRecord::instance), a);
    EXPECT_EQ(sizeof(SEModuleRecord::host_handle), 4u);
    EXPECT_EQ(sizeof(SEGuiRecord::dispatcher), a);
    EXPECT_EQ(sizeof(SEGuiRecord::host_handle), 4u);
    EXPECT_EQ(sizeof(SEPinProperties::value_address), a);
    EXPECT_EQ(sizeof(SEPinProperties::flags), 4u);
    EXPECT_EQ(sizeof(SEEvent::ptr_value), a);
    EXPECT_EQ(sizeof(SEEvent::time_stamp), 4u);
    EXPECT_EQ(sizeof(SEProcessMemberInfo::member), a);
    EXPECT_EQ(sizeof(SEModuleProperties::name), a);
    EXPECT_EQ(sizeof(SEModuleProperties::common_word), 4u);
    if (a == 4) {
        EXPECT_EQ(sizeof(SEModuleRecord), 48u);
        EXPECT_EQ(sizeof(SEGuiRecord), 40u);
        EXPECT_EQ(sizeof(SEPinProperties), 32u);
        EXPECT_EQ(sizeof(SEEvent), 24u);
        EXPECT_EQ(sizeof(SEProcessMemberInfo), 16u);
        EXPECT_EQ(sizeof(SEProcessMember), 8u);
        EXPECT_EQ(sizeof(SEModuleProperties), 24u);
    }
}

TEST(Layout, MagicWordsAreStoredLeastSignificantByteFirst) {
    const uint32_t audio = SE_MODULE_RECORD_MAGIC;
    const uint32_t gui = SE_GUI_RECORD_MAGIC;
    unsigned char bytes[4];
    std::memcpy(bytes, &audio, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 4), "LPES");
    std::memcpy(bytes, &gui, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 4), "MPES");
}
