// Texts as the host hands them to GAM_GET_PIN_WIDE_TEXT: UTF-16 units made from a pin's bytes.
#ifndef MODHOST_UTF16_H
#define MODHOST_UTF16_H

#include <string>

namespace modhost {

// UTF-8 bytes to UTF-16 units; a byte that starts no valid sequence becomes U+FFFD.
std::u16string toUtf16(const std::string &bytes);

} // namespace modhost

#endif
