// SEGuiPin: how the user-interface side reads and writes the value of one of its module's pins.
//
// A plain value of two fields, the pin number and the owning SEGUI_base; it caches nothing, and
// every operation is one host call (two for GetWideText) through the owner's CallHost. Usable only
// while its owner lives. The pin number is not checked: it reaches the host as given.
#ifndef SE_SDK2_SEGUIPIN_H
#define SE_SDK2_SEGUIPIN_H

#include "se_protocol.h"

#include <cstddef>
#include <string>

class SEGUI_base;

class SEGuiPin {
  public:
    // constexpr: the library's shared accessor is built without code at load (SEGUI_base.cpp).
    constexpr SEGuiPin(int32_t index, SEGUI_base *owner) : m_index(index), m_owner(owner) {}

    constexpr int32_t GetIndex() const { return m_index; }
    constexpr SEGUI_base *GetOwner() const { return m_owner; }

    // GAM_GET_PIN_TEXT: a copy of the pin's bytes up to the first zero byte; empty text when the
    // host answers 0. Throws std::bad_alloc when the copy cannot be made.
    std::string GetText() const;
    // GAM_GET_PIN_TEXT, measured without a copy: the number of bytes before the first zero byte,
    // 0 when the host answers 0. The same host call as GetText.
    std::size_t GetTextLength() const;
    // The same, counted up to `limit` at most: reads no byte past the first `limit`, so telling a
    // short text from a long one costs as little however long the text is.
    std::size_t GetTextLength(std::size_t limit) const;
    // GAM_SET_PIN_TEXT with the text's own bytes and its terminating zero byte, valid during the
    // call only. Only the bytes before a zero byte inside the text reach the host.
    void SetText(const std::string &text) const;
    // GAM_GET_PIN_VALUE into a 4-byte destination, read as an integer or a float; no conversion.
    int32_t GetInt() const;
    float GetFloat() const;
    // GAM_SET_PIN_VALUE: the integer in the value argument, or the float in `option`.
    void SetInt(int32_t value) const;
    void SetFloat(float value) const;
    // GAM_GET_PIN_WIDE_TEXT twice: the count of 16-bit units (zero unit included), then the text
    // into a buffer of that many units. Never reads past the count. A negative count throws
    // std::bad_alloc without the second call.
    std::u16string GetWideText() const;

  private:
    // One host call for this pin; `option_bits` are the four bytes of the float `option`.
    intptr_t Call(int32_t opcode, int32_t value, void *ptr, uint32_t option_bits) const;

    int32_t m_index;
    SEGUI_base *m_owner;
};

#endif
