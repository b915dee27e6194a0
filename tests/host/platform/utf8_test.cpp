// Reading UTF-8 a character at a time: what counts as a character, its code point, and a
// character that the end of the text cuts short.
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, CharactersTheirCodePointsAndWhatIsNone) {
    struct Case {
        std::string text;
        std::size_t length;
        uint32_t code;
        bool cut;
    };
    const Case cases[] = {
        {"A", 1, 0x41, false},
        {std::string(1, '\0'), 1, 0, false},
        {"\x7f", 1, 0x7F, false},
        {"\xc2\x80", 2, 0x80, false},            // the first C1 control: a character all the same
        {"\xc3\xa9!", 2, 0xE9, false},           // é, and what follows is not part of it
        {"\xe2\x82\xac", 3, 0x20AC, false},      // €
        {"\xef\xbf\xbf", 3, 0xFFFF, false},      // a noncharacter is well-formed
        {"\xf0\x9f\x98\x80", 4, 0x1F600, false}, // an emoji
        {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF, false},
        {"\x80", 0, 0, false},     // a stray continuation byte
        {"\xc0\x80", 0, 0, false}, // overlong forms
        {"\xc1\xbf", 0, 0, false},
        {"\xe0\x80\x80", 0, 0, false},
        {"\xf0\x80\x80\x80", 0, 0, false},
        {"\xed\xa0\x80", 0, 0, false},     // a surrogate
        {"\xf4\x90\x80\x80", 0, 0, false}, // past U+10FFFF
        {"\xf5\x80\x80\x80", 0, 0, false},
        {"\xe2\x28\xa1", 0, 0, false}, // a third byte that continues nothing
        {"\xe2\x82", 0, 0, true},      // cut short by the end
        {"\xf0\x9f\x98", 0, 0, true},
        {"\xf0", 0, 0, true},
        {"\xe2\x41", 0, 0, false}, // not cut: broken before the end
    };
    for (const Case &c : cases) {
        const modhost::Utf8Character got = modhost::utf8CharacterAt(c.text, 0);
        EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.text);
        EXPECT_EQ(got.cut, c.cut) << testing::PrintToString(c.text);
        if (c.length != 0) {
            EXPECT_EQ(got.code, c.code) << testing::PrintToString(c.text);
        }
    }
    // A character is read where it starts, not only at the text's start.
    EXPECT_EQ(modhost::utf8CharacterAt("ab\xe2\x82\xac", 2).code, 0x20ACu);
}

TEST(Utf8, ABoundaryNeverFallsInsideACharacter) {
    const std::string text = "a\xe2\x82\xac"
                             "b\xf0\x9f\x98\x80";
    const std::size_t expected[] = {0, 1, 1, 1, 4, 5, 5, 5, 5, 9, 9};
    for (std::size_t limit = 0; limit < sizeof expected / sizeof expected[0]; ++limit) {
        EXPECT_EQ(modhost::characterBoundary(text, limit), expected[limit]) << limit;
    }
    // A byte that starts no character counts as one.
    EXPECT_EQ(modhost::characterBoundary("\x80\x80", 1), 1u);
}

} // namespace
