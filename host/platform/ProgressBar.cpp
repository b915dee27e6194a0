/*
 * Draws a one-line progress bar that rewrites itself in place and is wiped at the end. update()
 * limits how often it draws, line() builds the text without touching any state, and m_written
 * records whether a bar is on the screen. The stream must outlive the object, whose destructor may
 * still write to it.
 */
#include "platform/ProgressBar.h"

#include <algorithm>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#define MODHOST_ISATTY(fd) _isatty(fd)
#define MODHOST_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define MODHOST_ISATTY(fd) isatty(fd)
#define MODHOST_FILENO(f) fileno(f)
#endif

namespace modhost {

namespace {
constexpr int kBarWidth = 40;
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
} // namespace

// The null test comes first, so that no descriptor is asked of a missing stream.
ProgressBar::ProgressBar(std::string label, int64_t total, std::FILE *stream)
    : ProgressBar(std::move(label), total, stream, stream != nullptr && MODHOST_ISATTY(MODHOST_FILENO(stream)) != 0) {}

ProgressBar::ProgressBar(std::string label, int64_t total, std::FILE *stream, bool shown)
    : m_label(std::move(label)), m_total(total), m_stream(stream), m_shown(shown && stream != nullptr) {}

ProgressBar::~ProgressBar() { finish(); }

std::string ProgressBar::line(const std::string &label, int64_t done, int64_t total, int width,
                              const std::string &note) {
    // In whole numbers: the same bar on every target, whatever its floating point.
    const int64_t part = total > 0 ? std::clamp<int64_t>(done, 0, total) : 1;
    const int64_t whole = total > 0 ? total : 1;
    // Multiplied before dividing, or the fraction would round to 0: 50 of 200 at width 40 gives 10
    // filled, 30 dots and 25%. A total of 0 or less shows a full bar.
    const int filled = static_cast<int>(part * width / whole);
    std::string bar = label + " [";
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '.');
    bar += "] " + std::to_string(part * 100 / whole) + "%";
    if (!note.empty()) {
        bar += "  " + note;
    }
    return bar;
}

void ProgressBar::update(int64_t done, const std::string &note) {
    if (!m_shown) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first draw is never held back; later calls within 200 ms of the last draw are dropped,
    // not queued.
    if (m_written && now - m_last < kRedrawEvery) {
        return;
    }
    m_last = now;
    // \x1b[K clears what a longer line before left.
    std::fprintf(m_stream, "\r\x1b[K%s", line(m_label, done, m_total, kBarWidth, note).c_str());
    std::fflush(m_stream);
    m_written = true;
}

void ProgressBar::finish() {
    // Clearing m_written makes a second call, such as the destructor's after an explicit finish(),
    // write nothing.
    if (m_written) {
        std::fputs("\r\x1b[K", m_stream);
        std::fflush(m_stream);
        m_written = false;
    }
}

} // namespace modhost
