/*
 * Reads a character by its lead byte, which fixes the length and the second byte's range, then
 * checks the bytes that follow; cutting a text steps over such characters.
 */
#include "platform/Utf8.h"

#include <algorithm>

namespace modhost {

Utf8Character utf8CharacterAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    Utf8Character c;
    if (lead < 0x80) {
        c.length = 1;
        c.code = lead;
        return c;
    }
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return c;
    }
    // The bytes present are checked before the character counts as cut: E2 82 at the end is cut,
    // E2 41 is malformed.
    const std::size_t present = std::min(n, text.size() - at);
    for (std::size_t m = 1; m < present; ++m) {
        const unsigned char b = byte(at + m);
        if (m == 1 ? b < low || b > high : b < 0x80 || b > 0xBF) {
            return c;
        }
    }
    if (present < n) {
        c.cut = true;
        return c;
    }
    c.length = n;
    // The mask keeps the lead's payload bits: E2 82 AC has mask 0x0F, giving 2, then 0x82, then
    // 0x20AC.
    c.code = lead & (0xFFu >> (n + 1));
    for (std::size_t m = 1; m < n; ++m) {
        c.code = (c.code << 6) | (byte(at + m) & 0x3Fu);
    }
    return c;
}

std::size_t characterBoundary(std::string_view text, std::size_t limit) {
    std::size_t k = 0;
    while (k < text.size()) {
        // A malformed byte has length 0 and counts as one, or the loop would never advance.
        const std::size_t n = std::max<std::size_t>(utf8CharacterAt(text, k).length, 1);
        if (k + n > limit) {
            break;
        }
        k += n;
    }
    return k;
}

} // namespace modhost
