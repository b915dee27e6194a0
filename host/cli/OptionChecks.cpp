/*
 * Turns option texts into checked values in two stages. The validators run inside CLI11's parse
 * and refuse empty or forgotten values; an OptionReader, used afterwards by a command's run(),
 * converts the texts that were given and holds the first problem. The caller must test ok() before
 * using the values, and fail() then prints that problem and gives the usage status.
 */
#include "cli/OptionChecks.h"

#include "commands/ExitStatus.h"
#include "script/Numbers.h"
#include "trace/TraceFormat.h"

#include <cctype>
#include <ostream>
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
            // `-6` and `-.5` pass as numbers, while `-x` and `--quiet` are refused. The cast is
            // needed because isdigit() is undefined for a negative char.
            return value.size() > 1 && value[0] == '-' && !std::isdigit(static_cast<unsigned char>(value[1])) &&
                           value[1] != '.'
                       ? "needs a value, not the option '" + value + "'"
                       : std::string();
        },
        "", "not an option");
    return check;
}

void OptionReader::integer(std::string_view name, const std::string &text, int32_t low, int32_t high, int32_t &value) {
    if (ok() && !text.empty()) {
        m_problem = intSetting(name, text, low, high, value);
    }
}

void OptionReader::positive(std::string_view name, const std::string &text, float &value) {
    if (ok() && !text.empty()) {
        m_problem = positiveFloatSetting(name, text, value);
    }
}

void OptionReader::positive(std::string_view name, const std::string &text, double &value) {
    float read = 0.0f;
    if (ok() && !text.empty()) {
        // The text is read as a float and then widened, so a double set here has only float
        // precision.
        m_problem = positiveFloatSetting(name, text, read);
        value = read;
    }
}

void OptionReader::nonNegative(std::string_view name, const std::string &text, float &value) {
    if (ok() && !text.empty()) {
        m_problem = nonNegativeFloatSetting(name, text, value);
    }
}

void OptionReader::seed(std::string_view name, const std::string &text, uint64_t &value) {
    if (ok() && !text.empty()) {
        m_problem = seedSetting(name, text, value);
    }
}

// An empty problem changes nothing, so callers may pass a parser's answer straight in.
void OptionReader::refuse(const std::string &problem) {
    if (ok()) {
        m_problem = problem;
    }
}

int OptionReader::fail(std::ostream &err) const {
    err << "modhost: " << displayText(m_problem) << '\n';
    return kExitUsage;
}

} // namespace modhost
