#include "SEGuiPin.h"

#include "SEGUI_base.h"

#include <cstring>
#include <memory>
#include <new>

intptr_t SEGuiPin::Call(int32_t opcode, int32_t value, void *ptr, float option) const {
    return m_owner->CallHost(opcode, m_index, value, ptr, option);
}

std::string SEGuiPin::GetText() const {
    const auto *bytes = reinterpret_cast<const char *>(Call(GAM_GET_PIN_TEXT, 0, nullptr, 0.0f));
    return bytes == nullptr ? std::string() : std::string(bytes);
}

std::size_t SEGuiPin::GetTextLength() const {
    const auto *bytes = reinterpret_cast<const char *>(Call(GAM_GET_PIN_TEXT, 0, nullptr, 0.0f));
    return bytes == nullptr ? 0 : std::strlen(bytes);
}

void SEGuiPin::SetText(const std::string &text) const {
    Call(GAM_SET_PIN_TEXT, 0, const_cast<char *>(text.c_str()), 0.0f);
}

int32_t SEGuiPin::GetInt() const {
    int32_t destination = 0;
    Call(GAM_GET_PIN_VALUE, 0, &destination, 0.0f);
    return destination;
}

float SEGuiPin::GetFloat() const {
    float destination = 0.0f;
    Call(GAM_GET_PIN_VALUE, 0, &destination, 0.0f);
    return destination;
}

void SEGuiPin::SetInt(int32_t value) const { Call(GAM_SET_PIN_VALUE, value, nullptr, 0.0f); }

void SEGuiPin::SetFloat(float value) const { Call(GAM_SET_PIN_VALUE, 0, nullptr, value); }

std::u16string SEGuiPin::GetWideText() const {
    const auto count = static_cast<int32_t>(Call(GAM_GET_PIN_WIDE_TEXT, 0, nullptr, 0.0f));
    if (count < 0) {
        throw std::bad_alloc();
    }
    // Released on every path, also when building the result throws.
    std::unique_ptr<char16_t[]> buffer(new char16_t[count > 0 ? static_cast<std::size_t>(count) : 1]());
    Call(GAM_GET_PIN_WIDE_TEXT, count, buffer.get(), 0.0f);
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(count) && buffer[length] != 0) {
        ++length;
    }
    return std::u16string(buffer.get(), length);
}
