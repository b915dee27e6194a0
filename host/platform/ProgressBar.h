// ProgressBar: how far a long job has come, as a bar on one line of a terminal, rewritten in
// place. Where the stream is no terminal (a file, a pipe, a CI log) it shows nothing at all.
#ifndef MODHOST_PROGRESSBAR_H
#define MODHOST_PROGRESSBAR_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace modhost {

class ProgressBar {
  public:
    // A bar for `total` steps of `label`, on `stream` (standard error by default) when that is a
    // terminal; `shown` forces it on or off (the tests).
    ProgressBar(std::string label, int64_t total, std::FILE *stream = stderr);
    ProgressBar(std::string label, int64_t total, std::FILE *stream, bool shown);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    // `done` steps of the total are done; `note` follows the bar. Redraws at most a few times a
    // second, so calling it for every block costs a clock read.
    void update(int64_t done, const std::string &note = {});
    bool shown() const { return m_shown; }
    // Clears the line, so that what is printed next starts on an empty one.
    void finish();

    // The line drawn for `done` of `total` (without the carriage return), for the tests.
    static std::string line(const std::string &label, int64_t done, int64_t total, int width,
                            const std::string &note = {});

  private:
    std::string m_label;
    int64_t m_total;
    std::FILE *m_stream;
    bool m_shown;
    bool m_written = false;
    std::chrono::steady_clock::time_point m_last;
};

} // namespace modhost

#endif
