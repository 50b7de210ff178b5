// Bounds on what text subtitles may cost to draw. Real subtitles stay far
// inside them; a damaged or hostile file (a line of megabytes, a scale of
// 100,000 %, thousands of lines at once) would otherwise take gigabytes and
// hours. Each event's text is cut and its sizes clamped before libass sees
// it, the styles' sizes after, and only so many events show at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <ass/ass.h>
}

namespace subtitles {

// Characters of one event's text that show: a full screen of small print
// is about 600; what lies past this many is cut off.
inline constexpr size_t kMostEventCharacters = 2000;
// Bytes of one event's text with its override tags and drawings: the
// drawings of typeset signs take a few thousand; past this the rest is cut.
inline constexpr size_t kMostEventBytes = 32 * 1024;
// Bytes of one text subtitle packet kept from the file: well above what an
// event keeps, so that the cut above still falls on whole tags.
inline constexpr size_t kMostTextPacketBytes = 256 * 1024;
// Events that show at once: a film shows one to three, typeset signs a
// dozen or two; the ones past this are left out.
inline constexpr size_t kMostEventsAtOnce = 40;
// Scales of the font (\fscx, \fscy, the style's ScaleX and ScaleY), in per
// cent: text four times its size already fills a line with a word or two.
inline constexpr double kMostScalePercent = 400;
// Shearing (\fax, \fay): one is already a 45 degree slant.
inline constexpr double kMostShear = 2;
// Blurring passes (\be): each is a pass over the whole glyph.
inline constexpr double kMostEdgeBlurs = 16;
// The glyphs of one event together, in pictures' areas: 2,000 characters
// of a large common size (a tenth of the picture's height) cover about
// fifteen; what lies past this is cut off, so that large glyphs are cut
// after fewer characters.
inline constexpr double kMostEventGlyphArea = 25;

// The script's own picture size, in which its sizes and positions count:
// PlayResX and PlayResY, the missing one made as libass makes it.
struct ScriptSize {
    int32_t width = 384;
    int32_t height = 288;
};
ScriptSize ScriptSizeOf(int playResX, int playResY);

// The size an event's text starts with: its style's, in script pixels
// (0: not known, a fifteenth of the script's height is taken).
struct TextSize {
    double fontSize = 0;
    double scaleX = 1, scaleY = 1;  // 1: 100 %
};

// The text of one event (override tags, drawings and words) within the
// bounds above: sizes clamped to what fits a picture of `script` (a font
// no taller than the picture, outlines an eighth of it, ...), drawings to
// four pictures around it, and the text cut after kMostEventCharacters
// shown characters, kMostEventBytes bytes or kMostEventGlyphArea of glyphs
// (from `start` on, as the tags change it), on a whole character or tag.
std::string BoundedText(std::string_view text, ScriptSize script, TextSize start = {});
// The same for a whole event line as FFmpeg's decoders give it
// ("ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text"),
// starting with the size `styleSize` gives for its style's name.
std::string BoundedEventLine(std::string_view line, ScriptSize script,
                             const std::function<TextSize(std::string_view style)>& styleSize = nullptr);

// A style's sizes within the same bounds.
void BoundStyle(ASS_Style& style, ScriptSize script);

// The length of the longest start of `text` of at most `most` bytes that
// ends on a whole UTF-8 character.
size_t Utf8Cut(std::string_view text, size_t most);

// When an event shows, in milliseconds.
struct EventSpan {
    int64_t start = 0;
    int64_t duration = 0;
};
// Which of `events` to draw so that no more than `most` show at any time:
// those that start first (the earlier in the list of two that start
// together) are kept, each later one that would show as one too many is
// left out.
std::vector<bool> KeptAtOnce(const std::vector<EventSpan>& events, size_t most);

}  // namespace subtitles
