// Texts as the host hands them to GAM_GET_PIN_WIDE_TEXT: UTF-16 units made from a pin's bytes.
#ifndef MODHOST_UTF16_H
#define MODHOST_UTF16_H

#include <string>

namespace modhost {

// UTF-8 bytes to UTF-16 units; each byte of what is not a well-formed character (an overlong form
// such as C0 80, a surrogate, a stray or cut-short byte) becomes U+FFFD, so no text gains a zero unit.
std::u16string toUtf16(const std::string &bytes);

} // namespace modhost

#endif
