#include "platform/Utf16.h"

#include "platform/Utf8.h"

#include <cstddef>
#include <cstdint>

namespace modhost {

std::u16string toUtf16(const std::string &bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Character c = utf8CharacterAt(bytes, i);
        if (c.length == 0) { // an overlong form, a surrogate, a stray or cut-short byte: one U+FFFD a byte
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (c.code >= 0x10000) {
            const uint32_t v = c.code - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c.code));
        }
        i += c.length;
    }
    return out;
}

} // namespace modhost
