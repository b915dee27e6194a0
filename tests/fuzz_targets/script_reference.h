// Reference readers for script_fuzz: what modhost's script reader must answer, written from the
// README and the headers (ScriptSyntax.h, Numbers.h, TraceFormat.h) rather than from its code.
#ifndef TESTS_FUZZ_SCRIPT_REFERENCE_H
#define TESTS_FUZZ_SCRIPT_REFERENCE_H

#include "script/Numbers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// Printable UTF-8: valid characters only (no overlong form, surrogate or code point past U+10FFFF),
// none of them a C0 or C1 control or DEL.
bool printable(std::string_view text);

// The lines of `bytes` as the README says modhost reads them: a line ends at '\n' and a '\r'
// before it is dropped; a UTF-8 byte-order mark starting the first line is skipped; the last line
// needs no '\n'. A line longer than `limit` (counted before the mark is skipped) is an error that
// ends the reading.
struct ExpectedLines {
    std::vector<std::string> lines;
    bool error = false;
};
ExpectedLines expectedLines(std::string_view bytes, std::size_t limit);

// A quoted literal of `text` that parseQuoted reads back: a backslash and a quote always escaped,
// any other byte, as `choice` picks, as itself, a named escape where it has one, or \xHH in either
// case of hex digit.
std::string literalOf(std::string_view text, uint32_t choice);

// Integers as Numbers.h describes them: [+|-] decimal digits or [+|-] 0x hex digits, in 32 bits.
modhost::NumberStatus referenceInt(std::string_view text, int64_t &value);

// Whether `body` (no sign) has the form of a decimal or scientific float literal; `non_zero`: a
// digit of its mantissa is not 0.
bool decimalForm(std::string_view body, bool &non_zero);

bool sameIgnoringCase(std::string_view text, std::string_view lower);

} // namespace fuzzing

#endif
