// The bounds on text subtitles' cost as the burner draws them: subtitle
// files written here, drawn onto a black picture and looked at pixel by
// pixel. Each event draws a white square (an ASS drawing) where it can be
// told apart from the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subtitles/event_bounds.h"
#include "subtitles/subtitle_burner.h"
#include "tests/support/test_support.h"

namespace subtitles {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr int32_t kWidth = 320, kHeight = 240;
constexpr int64_t kTicksPerSecond = 10'000'000;

// A script of the picture's size whose events each show from 0 to 2 s.
std::string Script(const std::vector<std::string>& texts) {
    std::string script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
        "MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default,DejaVu Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,"
        "7,0,0,0,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (const std::string& text : texts) script += "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,," + text + "\n";
    return script;
}

// A square of `side` script pixels drawn from the current place.
std::string Square(int side) {
    const std::string s = std::to_string(side);
    return "{\\p1}m 0 0 l " + s + " 0 " + s + " " + s + " 0 " + s + "{\\p0}";
}

class BurnerBounds : public ::testing::Test {
protected:
    TempDir dir;

    // Opens `script` as a subtitle file for pictures of 320 x 240.
    std::unique_ptr<SubtitleBurner> Open(const std::string& script) {
        const fs::path file = dir / "subtitles.ass";
        WriteFile(file, script);
        const OutputFrame frame{{kWidth, kHeight}, {}, {kWidth, kHeight}, {}, 1.0};
        media::ResultOr<std::unique_ptr<SubtitleBurner>> opened = SubtitleBurner::Open({file.string()}, frame, false, {});
        EXPECT_TRUE(opened.ok()) << opened.result.reason;
        return std::move(opened.value);
    }

    // The luma of a black picture with the subtitles at 1 s drawn on it.
    static std::vector<uint8_t> DrawnAtOneSecond(SubtitleBurner& burner) {
        std::vector<uint8_t> black(static_cast<size_t>(kWidth * kHeight), 16);
        black.resize(static_cast<size_t>(kWidth * kHeight * 3 / 2), 128);
        const uint8_t* drawn = burner.Draw(black.data(), kTicksPerSecond);
        return {drawn, drawn + kWidth * kHeight};
    }

    static bool Lit(const std::vector<uint8_t>& luma, int32_t x, int32_t y) {
        return luma[static_cast<size_t>(y * kWidth + x)] > 128;
    }
};

TEST_F(BurnerBounds, NoMoreThanSoManyEventsDrawnAtOnce) {
    // A hundred events at once, each a square of its own place on a 10 x 10 grid.
    std::vector<std::string> events;
    const auto place = [](int k) { return std::make_pair(8 + (k % 10) * 30, 8 + (k / 10) * 22); };
    for (int k = 0; k < 100; ++k) {
        const auto [x, y] = place(k);
        events.push_back("{\\pos(" + std::to_string(x) + "," + std::to_string(y) + ")}" + Square(6));
    }
    const std::unique_ptr<SubtitleBurner> burner = Open(Script(events));
    ASSERT_TRUE(burner);
    EXPECT_EQ(burner->leftOut(), 100 - static_cast<int64_t>(kMostEventsAtOnce));
    const std::vector<uint8_t> luma = DrawnAtOneSecond(*burner);
    // The first ones of the file are drawn, the rest left out.
    for (int k = 0; k < 100; ++k) {
        const auto [x, y] = place(k);
        EXPECT_EQ(Lit(luma, x + 3, y + 3), k < static_cast<int>(kMostEventsAtOnce)) << "event " << k;
    }
}

TEST_F(BurnerBounds, ScaleClampedInTheDrawing) {
    // A 2 x 2 square at 100,000 %: 400 % at most, an 8 x 8 square.
    const std::unique_ptr<SubtitleBurner> burner =
        Open(Script({"{\\pos(150,110)\\fscx100000\\fscy100000}" + Square(2)}));
    ASSERT_TRUE(burner);
    const std::vector<uint8_t> luma = DrawnAtOneSecond(*burner);
    EXPECT_TRUE(Lit(luma, 154, 114));
    EXPECT_FALSE(Lit(luma, 162, 114));
    EXPECT_FALSE(Lit(luma, 300, 230));
}

TEST_F(BurnerBounds, TextCutAfterSoManyCharacters) {
    // An unbroken line of invisible letters ending on a square, set right
    // to the picture's top right corner: the square shows when the text
    // reaches it, and goes with the cut.
    for (const size_t letters : {kMostEventCharacters - 10, kMostEventCharacters}) {
        const std::unique_ptr<SubtitleBurner> burner =
            Open(Script({"{\\an9\\pos(320,0)\\alpha&HFF&}" + std::string(letters, 'a') + "{\\alpha&H00&}" +
                         Square(40)}));
        ASSERT_TRUE(burner);
        const std::vector<uint8_t> luma = DrawnAtOneSecond(*burner);
        EXPECT_EQ(Lit(luma, 300, 20), letters < kMostEventCharacters) << letters << " letters";
    }
}

}  // namespace
}  // namespace subtitles
