/*
 * Validators for option values, each built on its first call and then shared; as CLI11 expects, an
 * empty string accepts the value and any other text is the refusal.
 */
#include "commands/OptionChecks.h"

#include <cctype>
#include <string>

namespace modhost {

const CLI::Validator &notEmpty() {
    static const CLI::Validator check(
        [](std::string &value) {
            return value.empty() ? std::string("needs a value, not an empty one") : std::string();
        },
        "", "not empty");
    return check;
}

const CLI::Validator &notAnOption() {
    static const CLI::Validator check(
        [](std::string &value) {
            if (value.empty()) {
                return std::string("needs a value, not an empty one");
            }
            // The length test comes first, so a lone "-" passes; "-5" and "-.5" pass as numbers,
            // "-q" and "--quiet" are refused.
            return value.size() > 1 && value[0] == '-' && !std::isdigit(static_cast<unsigned char>(value[1])) &&
                           value[1] != '.'
                       ? "needs a value, not the option '" + value + "'"
                       : std::string();
        },
        "", "not an option");
    return check;
}

} // namespace modhost
