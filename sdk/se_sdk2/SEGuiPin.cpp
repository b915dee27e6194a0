#include "SEGuiPin.h"

#include "SEGUI_base.h"
#include "se_float_bits.h"

#include <cstring>
#include <memory>
#include <new>

namespace {
constexpr uint32_t kNoOption = 0; // the bits of 0.0f
} // namespace

intptr_t SEGuiPin::Call(int32_t opcode, int32_t value, void *ptr, uint32_t option_bits) const {
    return m_owner->CallHost(opcode, m_index, value, ptr, se::FloatOf(option_bits));
}

std::string SEGuiPin::GetText() const {
    const auto *bytes = reinterpret_cast<const char *>(Call(GAM_GET_PIN_TEXT, 0, nullptr, kNoOption));
    return bytes == nullptr ? std::string() : std::string(bytes);
}

std::size_t SEGuiPin::GetTextLength() const {
    const auto *bytes = reinterpret_cast<const char *>(Call(GAM_GET_PIN_TEXT, 0, nullptr, kNoOption));
    return bytes == nullptr ? 0 : std::strlen(bytes);
}

std::size_t SEGuiPin::GetTextLength(std::size_t limit) const {
    const auto *bytes = reinterpret_cast<const char *>(Call(GAM_GET_PIN_TEXT, 0, nullptr, kNoOption));
    std::size_t length = 0;
    if (bytes != nullptr) {
        while (length < limit && bytes[length] != '\0') {
            ++length;
        }
    }
    return length;
}

void SEGuiPin::SetText(const std::string &text) const {
    Call(GAM_SET_PIN_TEXT, 0, const_cast<char *>(text.c_str()), kNoOption);
}

int32_t SEGuiPin::GetInt() const {
    int32_t destination = 0;
    Call(GAM_GET_PIN_VALUE, 0, &destination, kNoOption);
    return destination;
}

float SEGuiPin::GetFloat() const {
    float destination = 0.0f;
    Call(GAM_GET_PIN_VALUE, 0, &destination, kNoOption);
    return destination;
}

void SEGuiPin::SetInt(int32_t value) const { Call(GAM_SET_PIN_VALUE, value, nullptr, kNoOption); }

// The float's own four bytes reach the host, a signaling NaN as well (se_float_bits.h).
void SEGuiPin::SetFloat(float value) const { Call(GAM_SET_PIN_VALUE, 0, nullptr, se::BitsOf(value)); }

std::u16string SEGuiPin::GetWideText() const {
    const auto count = static_cast<int32_t>(Call(GAM_GET_PIN_WIDE_TEXT, 0, nullptr, kNoOption));
    if (count < 0) {
        throw std::bad_alloc();
    }
    // Released on every path, also when building the result throws.
    std::unique_ptr<char16_t[]> buffer(new char16_t[count > 0 ? static_cast<std::size_t>(count) : 1]());
    Call(GAM_GET_PIN_WIDE_TEXT, count, buffer.get(), kNoOption);
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(count) && buffer[length] != 0) {
        ++length;
    }
    return std::u16string(buffer.get(), length);
}
