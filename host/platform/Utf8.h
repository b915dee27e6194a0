// Reading UTF-8 text one character at a time, as modhost does wherever it shows a text: only
// well-formed characters count (no overlong form, no surrogate, nothing past U+10FFFF).
#ifndef MODHOST_UTF8_H
#define MODHOST_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace modhost {

struct Utf8Character {
    std::size_t length = 0; // 1 to 4 bytes; 0 where no well-formed character starts
    uint32_t code = 0;      // its code point (where length is not 0)
    bool cut = false;       // the bytes start a character that the end of the text cuts short
};

// The character that starts at text[at] (at < text.size()).
Utf8Character utf8CharacterAt(std::string_view text, std::size_t at);

// The longest start of `text` of at most `limit` bytes that does not end inside a UTF-8 character.
std::size_t characterBoundary(std::string_view text, std::size_t limit);

} // namespace modhost

#endif
