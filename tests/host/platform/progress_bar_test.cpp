// The progress bar: its line, and that it writes nothing where it is not shown.
#include "platform/ProgressBar.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using modhost::ProgressBar;

TEST(ProgressBar, LineShowsThePartDone) {
    struct Case {
        int64_t done, total;
        const char *line;
    } cases[] = {
        {0, 100, "render [..........] 0%"},     {50, 100, "render [#####.....] 50%"},
        {99, 100, "render [#########.] 99%"},   {100, 100, "render [##########] 100%"},
        {150, 100, "render [##########] 100%"},                                     // never past the end
        {-5, 100, "render [..........] 0%"},    {0, 0, "render [##########] 100%"}, // nothing to do is all done
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProgressBar::line("render", c.done, c.total, 10), c.line) << c.done << " of " << c.total;
    }
    EXPECT_EQ(ProgressBar::line("validate", 3, 4, 4, "3 of 4 checks"), "validate [###.] 75%  3 of 4 checks");
}

std::string written(bool shown) {
    std::FILE *f = std::tmpfile();
    {
        ProgressBar bar("render", 10, f, shown);
        bar.update(3);
        bar.update(7); // within the redraw interval: not drawn
    }
    std::rewind(f);
    std::string text;
    for (int ch; (ch = std::fgetc(f)) != EOF;) {
        text += static_cast<char>(ch);
    }
    std::fclose(f);
    return text;
}

TEST(ProgressBar, DrawsInPlaceAndClearsWhenShown) {
    EXPECT_EQ(written(true), "\r\x1b[K" + ProgressBar::line("render", 3, 10, 40) + "\r\x1b[K");
}

TEST(ProgressBar, WritesNothingWhereNotShown) {
    EXPECT_EQ(written(false), "");
    // A file is no terminal: the bar is off by itself.
    std::FILE *f = std::tmpfile();
    {
        ProgressBar bar("render", 10, f);
        bar.update(5);
    }
    EXPECT_EQ(std::ftell(f), 0L);
    std::fclose(f);
}

} // namespace
