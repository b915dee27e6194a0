// Texts that come from a script, a person or a module, made safe to print.
//
// Everything modhost prints that comes from a script, a person or a module goes through one of
// quoteText, literalText, displayText or excerpt, so that no byte of it can steer the terminal:
// UTF-8 characters show as they are, while control bytes (below 0x20, DEL, and the C1 controls
// U+0080 to U+009F) and bytes that are not part of a valid UTF-8 character show as \n, \r, \t or
// \xHH. A text shortened to a limit is cut at a character boundary, never inside a character.
#ifndef MODHOST_TEXTESCAPING_H
#define MODHOST_TEXTESCAPING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace modhost {

// A text as a quoted literal with C escapes (as a script writes it), shortened past `limit` bytes,
// with its length. `length` is the whole text's length when `text` holds only its start (as a
// trace record does).
std::string quoteText(std::string_view text, std::size_t limit = 48, std::size_t length = std::string::npos);
// A whole text as a quoted literal with C escapes, without its length: "Esc\x1b[2J".
std::string literalText(std::string_view text);
// A name or a note as it is, its unprintable bytes escaped, shortened past `limit` bytes with "...".
std::string displayText(std::string_view text, std::size_t limit = std::string::npos);
// A piece of the user's input quoted in a message: 'text', at most kExcerptLimit bytes of it.
constexpr std::size_t kExcerptLimit = 60;
std::string excerpt(std::string_view text, std::size_t limit = kExcerptLimit);
// Appends the escape of one byte, \xHH (lower-case hex digits).
void appendByteEscape(std::string &out, unsigned char byte);

} // namespace modhost

#endif
