// What a long text costs the host while a script sets it, copies it and pastes it back: its own
// program, because it counts every byte that operator new hands out in the process.
//
// For a text of N bytes set by one script line the host holds the line and then the text parsed
// from it (2N while the line runs), and over a whole copy and paste at most 4N: the line, the
// parsed value held as the pin's value, the module's copy and the value it writes to its target.
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "script/Script.h"
#include "script/StreamLineSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>

namespace {

// Each block carries its size in front, so that a delete without one is counted too.
constexpr std::size_t kHeader = 16;
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void *allocate(std::size_t size) {
    auto *block = static_cast<unsigned char *>(std::malloc(size + kHeader));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *reinterpret_cast<std::size_t *>(block) = size;
    const std::size_t live = g_live += size;
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return block + kHeader;
}

void release(void *p) noexcept {
    if (p != nullptr) {
        auto *block = static_cast<unsigned char *>(p) - kHeader;
        g_live -= *reinterpret_cast<std::size_t *>(block);
        std::free(block);
    }
}

// Peak bytes above what was live when it was made.
class PeakAbove {
  public:
    PeakAbove() : m_base(g_live.load()) { g_peak.store(m_base); }
    std::size_t bytes() const { return g_peak.load() - m_base; }

  private:
    std::size_t m_base;
};

} // namespace

void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }

namespace {

TEST(ScriptMemory, ALongTextIsHeldOnlyAsOftenAsTheCopyNeeds) {
    const std::size_t n = std::size_t{64} << 20;
    const std::size_t slack = std::size_t{4} << 20; // buffers, trace records, the session's strings
    std::istringstream input;
    {
        std::string script = "set IO_TEXT \"";
        script.append(n, 't');
        script += "\"\n";
        input.str(script); // the input itself is no cost of the host's
    }
    modhost::CallTrace trace;
    auto library = modhost::ModuleLibrary::open(TEXTSTASH_SEM, trace);
    modhost::Session session(*library, trace, modhost::SessionSettings{});
    session.start();
    std::ostringstream out, err;
    modhost::Script script(session, out, err, [](bool) {});

    {
        PeakAbove set_line;
        modhost::StreamLineSource lines(input);
        ASSERT_EQ(script.run(lines, "set"), 0) << err.str();
        RecordProperty("set_line_peak", std::to_string(set_line.bytes()));
        EXPECT_LE(set_line.bytes(), 2 * n + slack);
    }
    std::istringstream rest("pulse COPY\nset IO_TEXT \"\"\npulse PASTE\nexpect IO_TEXT \"" + std::string(8, 't') +
                            "\"\n");
    PeakAbove copy_and_paste;
    modhost::StreamLineSource lines(rest);
    EXPECT_EQ(script.run(lines, "copy"), 1); // the expect compares 8 bytes with N: it fails, cheaply
    RecordProperty("copy_and_paste_peak", std::to_string(copy_and_paste.bytes()));
    EXPECT_LE(copy_and_paste.bytes(), 3 * n + slack);
    EXPECT_EQ(session.gui().pin(0)->text.size(), n);
    EXPECT_EQ(session.gui().pin(3)->text.size(), n);
    session.finish();
}

} // namespace
