// Checks of option values that every command's command line applies, so that `run`, `validate`
// and `fuzz` refuse the same mistakes in the same words, and the reading of option texts into a
// command's options by modhost's own number rules (decimal, 0x for hex; a leading 0 is no octal;
// NaN and out-of-range values refused), the same as in scripts.
#ifndef MODHOST_CLI_OPTIONCHECKS_H
#define MODHOST_CLI_OPTIONCHECKS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace modhost {

// An empty value (`--jobs ''`) is a value left out, never the default.
const CLI::Validator &notEmpty();
// A value that looks like an option ("--trace --quiet") is a forgotten value, not a file called
// "--quiet"; a lone "-" and negative numbers stay values. Empty values are refused too.
const CLI::Validator &notAnOption();

// Reads option texts in turn, an empty text (an option not given) leaving its value as it is; the
// first problem is kept and the readings after it do nothing.
class OptionReader {
  public:
    void integer(std::string_view name, const std::string &text, int32_t low, int32_t high, int32_t &value);
    void positive(std::string_view name, const std::string &text, float &value);
    void positive(std::string_view name, const std::string &text, double &value);
    void nonNegative(std::string_view name, const std::string &text, float &value);
    void seed(std::string_view name, const std::string &text, uint64_t &value);
    // A problem found by the command line's own reading.
    void refuse(const std::string &problem);
    bool ok() const { return m_problem.empty(); }
    // Tells the problem on `err`; answers the usage status.
    int fail(std::ostream &err) const;

  private:
    std::string m_problem;
};

} // namespace modhost

#endif
