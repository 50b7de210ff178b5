// The bounds on one text subtitle's cost: its text cut, its sizes clamped,
// its style's sizes clamped and no more than so many events at once.
#include "subtitles/event_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace subtitles {
namespace {

// Returns `piece` repeated `n` times; zero or a negative `n` gives an empty string.
std::string Times(int n, const std::string& piece) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(EventBounds, SizesClampedToWhatFitsThePicture) {
    // A script of 384 x 288: fonts at most 288 high, outlines 36, blur 18,
    // spacing 48, shadows 288 away.
    const ScriptSize script{384, 288};
    // BoundedText may change only the numbers of size tags, clamped to the limits above; every
    // other byte must stay as written.
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"plain words", "plain words"},
        // Sizes real subtitles use stay as they are written.
        {R"({\fscx120\fscy80\fs40\bord3\shad2\blur1\be2\fax0.2\fsp2}Hi)",
         R"({\fscx120\fscy80\fs40\bord3\shad2\blur1\be2\fax0.2\fsp2}Hi)"},
        {R"({\fscx100000\fscy100000}Hi)", R"({\fscx400\fscy400}Hi)"},
        {R"({\fs100000}Hi)", R"({\fs288}Hi)"},
        {R"({\fs+5\fs-2}Hi)", R"({\fs+5\fs-2}Hi)"},  // steps from the size before: libass bounds the size
        {R"({\bord500\xbord-3\ybord40\shad1e9\xshad-1e400\yshad9e999})",
         R"({\bord36\xbord0\ybord36\shad288\xshad-288\yshad288})"},
        {R"({\blur1000\be1000}x)", R"({\blur18\be16}x)"},
        {R"({\fax50\fay-50}x)", R"({\fax2\fay-2}x)"},
        {R"({\fsp9999}x)", R"({\fsp48}x)"},
        {R"({\fscx 100000}x)", R"({\fscx400}x)"},
        {R"({\fscxinf}x)", R"({\fscx400}x)"},
        {R"({\t(0,500,\fscx100000\bord99)}x)", R"({\t(0,500,\fscx400\bord36)}x)"},
        // Tags of the same beginning that are not sizes.
        {R"({\fsc\fscx90\b1\s1\pos(10,20)\fnDejaVu Sans\be1}x)", R"({\fsc\fscx90\b1\s1\pos(10,20)\fnDejaVu Sans\be1}x)"},
        // Drawings within four pictures' sides (1536), twice that at \p2.
        {R"({\p1}m 0 0 l 100000 0 100000 -100000 .5 -7e9{\p0}100000)",
         R"({\p1}m 0 0 l 1536 0 1536 -1536 .5 -1536{\p0}100000)"},
        {R"({\p2}m 0 0 l 5000 0 7000 -7000)", R"({\p2}m 0 0 l 3072 0 3072 -3072)"},
        {R"({\p1}m 0 0 l 10 0 10 10{\p0})", R"({\p1}m 0 0 l 10 0 10 10{\p0})"},
    };
    // The limits follow from 384 x 288: 36 is an eighth of the height, 18 a sixteenth, 48 an
    // eighth of the width and 1536 four widths; infinite values such as 9e999 clamp to the nearest
    // limit.
    for (const Case& c : cases) EXPECT_EQ(BoundedText(c.text, script), c.expected) << c.text;
}

TEST(EventBounds, TextCutOnWholeCharactersAndTags) {
    // These cases take kMostEventCharacters to be 2000: 2000 letters pass whole, and a multi-byte
    // character counts as one, so 2500 of them are cut to 2000 whole ones.
    const ScriptSize script;
    const std::string a2000 = Times(2000, "a");
    struct Case {
        std::string name, text, expected;
    } cases[] = {
        {"short", "Hello", "Hello"},
        {"at the limit", a2000, a2000},
        {"past it", a2000 + Times(3000, "b"), a2000},
        {"two-byte characters", Times(2500, "\xC3\xA9"), Times(2000, "\xC3\xA9")},
        {"four-byte characters", Times(2001, "\xF0\x9F\x98\x80"), Times(2000, "\xF0\x9F\x98\x80")},
        // Tags do not count as shown characters; what follows the cut goes.
        {"tags", R"({\i1})" + Times(1999, "a") + R"({\i0}bc{\b1}d)", R"({\i1})" + Times(1999, "a") + R"({\i0}b)"},
        {"a drawing past the cut", a2000 + R"({\p1}m 0 0 l 9 9)", a2000},
        // Blocks are kept whole while the bytes allow.
        {"bytes", Times(40, "{" + std::string(998, ' ') + "}") + "x", Times(32, "{" + std::string(998, ' ') + "}")},
        {"a block too long", "x{" + std::string(kMostEventBytes, ' ') + "}y", "x"},
    };
    // In the bytes case each block is 1000 bytes: 32 fit kMostEventBytes and a 33rd would not, so
    // the cut falls between blocks, never inside one.
    for (const Case& c : cases) {
        const std::string bounded = BoundedText(c.text, script);
        EXPECT_EQ(bounded.size(), c.expected.size()) << c.name;
        EXPECT_TRUE(bounded == c.expected) << c.name;
        EXPECT_LE(bounded.size(), kMostEventBytes) << c.name;
    }
}

TEST(EventBounds, LargeGlyphsCutSooner) {
    // A script of 320 x 240: a glyph of the picture's height covers three
    // quarters of it, one four times that size twelve pictures.
    const ScriptSize script{320, 240};
    const auto shown = [&](const std::string& tags, TextSize start = {}) {
        const std::string bounded = BoundedText(tags + Times(3000, "a"), script, start);
        return static_cast<size_t>(std::count(bounded.begin(), bounded.end(), 'a'));
    };
    struct Case {
        std::string name, tags;
        // The size the line starts from, as its style gives it: font size, then horizontal and
        // vertical scale as ratios, since {240, 4, 4} cuts like \fs240\fscx400\fscy400.
        TextSize start;
        size_t letters;
    } cases[] = {
        {"a common size", "", {}, kMostEventCharacters},
        {"the style's size", "", {24, 1, 1}, kMostEventCharacters},
        {"as high as the picture", R"({\fs240})", {}, 33},
        {"and four times as wide", R"({\fs240\fscx400})", {}, 8},
        {"four times both ways", R"({\fs240\fscx400\fscy400})", {}, 2},
        {"clamped first", R"({\fs100000\fscx100000})", {}, 8},
        {"a large style", "", {240, 4, 4}, 2},
        {"back to the style's", R"({\fs240\fscx400\fscy400\r})", {}, kMostEventCharacters},
        {"steps up", R"({\fs+10\fs+10\fs+10})", {}, 117},
    };
    // The count falls as the glyph's area grows: 33 at the picture's height, 8 at four times the
    // width and 2 at four times both; \fs100000\fscx100000 is clamped to 240 and 400 % before
    // counting, so it also gives 8.
    for (const Case& c : cases) EXPECT_EQ(shown(c.tags, c.start), c.letters) << c.name;
}

TEST(EventBounds, EventLineKeepsItsFields) {
    const ScriptSize script;
    // Only the text after the eighth comma is bounded; the comma inside "Hi, there" stays with the
    // text.
    EXPECT_EQ(BoundedEventLine(R"(0,0,Default,,0,0,0,,{\fscx100000}Hi, there)", script),
              R"(0,0,Default,,0,0,0,,{\fscx400}Hi, there)");
    EXPECT_EQ(BoundedEventLine("3,1,Sign,Name,10,10,10,Fade," + Times(2100, "z"), script),
              "3,1,Sign,Name,10,10,10,Fade," + Times(2000, "z"));
    // The line starts with its style's size.
    const auto styleSize = [](std::string_view style) { return style == "Huge" ? TextSize{288, 4, 4} : TextSize{}; };
    // Huge starts 288 high and four times both ways on a 288-high script, which leaves two letters
    // of the text.
    EXPECT_EQ(BoundedEventLine("0,0,Huge,,0,0,0,,Big", script, styleSize), "0,0,Huge,,0,0,0,,Bi");
    EXPECT_EQ(BoundedEventLine("0,0,Small,,0,0,0,,Big", script, styleSize), "0,0,Small,,0,0,0,,Big");
    // Not an event line: only its bytes are bounded.
    EXPECT_EQ(BoundedEventLine("no fields", script), "no fields");
    // A line of no fields is still cut to exactly kMostEventBytes; its single-byte letters leave
    // no character to split.
    EXPECT_EQ(BoundedEventLine(std::string(kMostEventBytes + 10, 'q'), script).size(), kMostEventBytes);
}

TEST(EventBounds, Utf8Cut) {
    struct Case {
        std::string text;
        // `most` is a byte budget; `expected` is the longest length within it that does not end
        // inside a UTF-8 character.
        size_t most, expected;
    } cases[] = {
        {"abc", 10, 3},
        {"abcdef", 4, 4},
        {"a\xC3\xA9z", 2, 1},       // inside the two-byte character: before it
        {"a\xC3\xA9z", 3, 3},
        {"\xF0\x9F\x98\x80x", 3, 0},
        {"\xF0\x9F\x98\x80x", 4, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8Cut(c.text, c.most), c.expected) << c.text << " " << c.most;
}

TEST(EventBounds, ScriptSizeAsLibassMakesIt) {
    struct Case {
        int x, y;
        int32_t width, height;
    } cases[] = {
        {0, 0, 384, 288}, {1280, 0, 1280, 1024}, {640, 0, 640, 480},  {0, 720, 960, 720},
        {0, 1024, 1280, 1024}, {1920, 1080, 1920, 1080}, {-5, 0, 384, 288},
    };
    // As libass fills in PlayResX and PlayResY: a missing side follows 4:3 from the other, except
    // that 1280 pairs with 1024; -5 by 0 counts as neither given.
    for (const Case& c : cases) {
        const ScriptSize size = ScriptSizeOf(c.x, c.y);
        EXPECT_EQ(size.width, c.width) << c.x << "x" << c.y;
        EXPECT_EQ(size.height, c.height) << c.x << "x" << c.y;
    }
}

TEST(EventBounds, StyleSizesClamped) {
    ASS_Style style{};
    style.FontSize = 1e6;
    style.ScaleX = 1000;
    style.ScaleY = 0.5;
    style.Spacing = 1e4;
    style.Outline = 500;
    style.Shadow = -1e9;
    style.Blur = std::nan("");
    // Style scales are ratios, so 1000 clamps to 4, the 400 % of the tags; a shadow may stay
    // negative down to -288, and a NaN blur becomes 0.
    BoundStyle(style, {384, 288});
    EXPECT_EQ(style.FontSize, 288);
    EXPECT_EQ(style.ScaleX, 4);
    EXPECT_EQ(style.ScaleY, 0.5);
    EXPECT_EQ(style.Spacing, 48);
    EXPECT_EQ(style.Outline, 36);
    EXPECT_EQ(style.Shadow, -288);
    EXPECT_EQ(style.Blur, 0);
}

TEST(EventBounds, NoMoreThanSoManyAtOnce) {
    struct Case {
        std::string name;
        std::vector<EventSpan> events;
        size_t most;
        // Events are given as start and duration; `kept` says which stay when at most `most` may
        // show at any instant.
        std::vector<bool> kept;
    } cases[] = {
        {"five together", {{0, 1000}, {0, 1000}, {0, 1000}, {0, 1000}, {0, 1000}}, 3,
         {true, true, true, false, false}},
        {"one after another", {{0, 100}, {100, 100}, {200, 100}}, 1, {true, true, true}},
        {"a place freed", {{0, 100}, {0, 200}, {50, 100}, {100, 50}}, 2, {true, true, false, true}},
        {"the first to start", {{500, 100}, {0, 1000}}, 1, {false, true}},
        {"never shown", {{0, 100}, {50, 0}}, 1, {true, true}},
        {"to the end of time", {{0, INT64_MAX}, {INT64_MAX - 1, 5}}, 1, {true, false}},
    };
    // Places go by start time, not file order, so {0, 1000} wins over {500, 100}; an event ending
    // at 100 frees its place for one starting at 100, and one of no duration takes none.
    for (const Case& c : cases) EXPECT_EQ(KeptAtOnce(c.events, c.most), c.kept) << c.name;
}

}  // namespace
}  // namespace subtitles
