#include "subtitles/event_bounds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <queue>

namespace subtitles {

namespace {

// Drawings (\p) reach this many pictures' sides around the picture.
constexpr double kDrawingReach = 4;
// The finest drawing scale (\p) whose coordinates are bounded: each step
// halves them.
constexpr int kFinestDrawingScale = 16;

// An override tag whose value is a size, and the values it may take.
struct TagBound {
    std::string_view name;
    double low, high;
    bool signMeansRelative = false;  // \fs+2: a step from the size before, bounded by libass
};

// Longer names first: "fscx" before "fs".
std::vector<TagBound> TagBounds(ScriptSize script) {
    const double w = script.width, h = script.height;
    return {
        {"fscx", 0, kMostScalePercent},     {"fscy", 0, kMostScalePercent},
        {"fsp", -w / 8, w / 8},             {"fs", 0, h, true},
        {"xbord", 0, h / 8},                {"ybord", 0, h / 8},
        {"bord", 0, h / 8},                 {"xshad", -h, h},
        {"yshad", -h, h},                   {"shad", -h, h},
        {"blur", 0, h / 16},                {"be", 0, kMostEdgeBlurs},
        {"fax", -kMostShear, kMostShear},   {"fay", -kMostShear, kMostShear},
    };
}

double Clamped(double value, double low, double high) {
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

std::string Formatted(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

struct Number {
    size_t end = 0;  // just past it
    double value = 0;
    bool signed_ = false;
};

// A number at `at` as libass reads a tag's value or a drawing's
// coordinate: blanks, a sign, then a decimal number.
std::optional<Number> NumberAt(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    Number number;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        number.signed_ = true;
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || text[at] == '-' || text[at] == '+') return std::nullopt;
    double value = 0;
    const char* first = text.data() + at;
    const auto [ptr, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error == std::errc::invalid_argument) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too small or too large for a double: which, the exponent's sign tells.
        const std::string_view digits(first, static_cast<size_t>(ptr - first));
        const bool tiny = digits.find("e-") != std::string_view::npos || digits.find("E-") != std::string_view::npos;
        value = tiny ? 0 : std::numeric_limits<double>::infinity();
    }
    number.end = static_cast<size_t>(ptr - text.data());
    number.value = negative ? -value : value;
    return number;
}

// The size the text has reached, for the area its glyphs take.
struct SizeNow {
    TextSize start, now;
    double bigger = 2;  // libass keeps a font within twice the picture's height

    void Set(std::string_view tag, const Number& number) {
        if (tag == "fscx") now.scaleX = number.value / 100;
        if (tag == "fscy") now.scaleY = number.value / 100;
        if (tag != "fs") return;
        now.fontSize = !number.signed_ ? number.value : now.fontSize * (1 + number.value / 10);
        if (!(now.fontSize > 0)) now.fontSize = start.fontSize;
        now.fontSize = std::min(now.fontSize, bigger);
    }
};

// One override block "{...}" with its size tags clamped; `drawing` takes
// the last drawing scale (\p) it sets, `size` the size it sets.
void AppendBlock(std::string_view block, const std::vector<TagBound>& bounds, std::string& out, int& drawing,
                 SizeNow& size) {
    size_t i = 0;
    while (i < block.size()) {
        if (block[i] != '\\') {
            out += block[i++];
            continue;
        }
        out += block[i++];
        const std::string_view rest = block.substr(i);
        bool taken = false;
        for (const TagBound& bound : bounds) {
            if (!rest.starts_with(bound.name)) continue;
            const size_t valueAt = i + bound.name.size();
            const std::optional<Number> number = NumberAt(block, valueAt);
            if (!number) continue;
            out += bound.name;
            Number kept = *number;
            if ((bound.signMeansRelative && number->signed_) ||
                (number->value >= bound.low && number->value <= bound.high)) {
                out += block.substr(valueAt, number->end - valueAt);
            } else {
                kept.value = Clamped(number->value, bound.low, bound.high);
                out += Formatted(kept.value);
            }
            size.Set(bound.name, kept);
            i = number->end;
            taken = true;
            break;
        }
        if (taken) continue;
        // \r and \fsc go back to the style's size and scales.
        if (rest.starts_with('r')) size.now = size.start;
        if (rest.starts_with("fsc") && !rest.starts_with("fscx") && !rest.starts_with("fscy")) {
            size.now.scaleX = size.start.scaleX;
            size.now.scaleY = size.start.scaleY;
        }
        if (!rest.starts_with('p')) continue;
        if (const std::optional<Number> scale = NumberAt(block, i + 1))
            drawing = static_cast<int>(Clamped(scale->value, 0, kFinestDrawingScale));
    }
}

bool StartsNumber(std::string_view text, size_t at) {
    const auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    if (digit(at)) return true;
    const char c = text[at];
    if (c == '.') return digit(at + 1);
    if (c == '-' || c == '+') return digit(at + 1) || (at + 1 < text.size() && text[at + 1] == '.' && digit(at + 2));
    return false;
}

// A drawing's commands with each coordinate within `reach` of the origin.
void AppendDrawing(std::string_view run, double reach, std::string& out) {
    size_t i = 0;
    while (i < run.size()) {
        const std::optional<Number> number = StartsNumber(run, i) ? NumberAt(run, i) : std::nullopt;
        if (!number) {
            out += run[i++];
            continue;
        }
        if (std::abs(number->value) <= reach)
            out += run.substr(i, number->end - i);
        else
            out += Formatted(Clamped(number->value, -reach, reach));
        i = number->end;
    }
}

// The bytes of the UTF-8 character that starts at `at`.
size_t CharacterLength(std::string_view text, size_t at) {
    size_t end = at + 1;
    if ((static_cast<unsigned char>(text[at]) & 0x80) != 0)
        while (end < text.size() && end < at + 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

}  // namespace

ScriptSize ScriptSizeOf(int playResX, int playResY) {
    const int32_t x = std::max(playResX, 0), y = std::max(playResY, 0);
    if (x == 0 && y == 0) return {};
    if (y == 0) return {x, x == 1280 ? 1024 : std::max(1, x * 3 / 4)};
    if (x == 0) return {y == 1024 ? 1280 : std::max(1, y * 4 / 3), y};
    return {x, y};
}

std::string BoundedText(std::string_view text, ScriptSize script, TextSize start) {
    const std::vector<TagBound> bounds = TagBounds(script);
    const double pictureArea = static_cast<double>(script.width) * script.height;
    if (!(start.fontSize > 0)) start.fontSize = script.height / 15.0;
    start.fontSize = Clamped(start.fontSize, 0, script.height);
    start.scaleX = Clamped(start.scaleX, 0, kMostScalePercent / 100);
    start.scaleY = Clamped(start.scaleY, 0, kMostScalePercent / 100);
    SizeNow size{start, start, 2.0 * script.height};
    double area = 0;  // of the glyphs so far, in pictures
    std::string out;
    size_t shown = 0;
    int drawing = 0;
    size_t i = 0;
    // Nothing follows the last character shown.
    while (i < text.size() && shown < kMostEventCharacters) {
        if (text[i] == '{') {
            const size_t close = text.find('}', i);
            const size_t end = close == std::string_view::npos ? text.size() : close + 1;
            std::string block;
            AppendBlock(text.substr(i, end - i), bounds, block, drawing, size);
            if (out.size() + block.size() > kMostEventBytes) break;
            out += block;
            i = end;
            continue;
        }
        const size_t end = std::min(text.find('{', i), text.size());
        const std::string_view run = text.substr(i, end - i);
        if (drawing > 0) {
            const double reach = kDrawingReach * std::max(script.width, script.height) * std::exp2(drawing - 1);
            std::string shape;
            AppendDrawing(run, reach, shape);
            if (out.size() + shape.size() > kMostEventBytes) break;
            out += shape;
            i = end;
            continue;
        }
        // A glyph about as wide as it is high.
        const double glyph = size.now.fontSize * size.now.fontSize * size.now.scaleX * size.now.scaleY / pictureArea;
        size_t taken = 0;
        while (taken < run.size() && shown < kMostEventCharacters) {
            const size_t length = CharacterLength(run, taken);
            if (out.size() + length > kMostEventBytes) return out;
            area += glyph;
            if (area > kMostEventGlyphArea) return out;
            out += run.substr(taken, length);
            taken += length;
            ++shown;
        }
        if (taken < run.size()) break;
        i = end;
    }
    return out;
}

std::string BoundedEventLine(std::string_view line, ScriptSize script,
                             const std::function<TextSize(std::string_view style)>& styleSize) {
    // The style is the third field; the text follows the eighth comma.
    size_t at = 0;
    std::string_view style;
    for (int field = 0; field < 8; ++field) {
        const size_t comma = line.find(',', at);
        if (comma == std::string_view::npos) return std::string(line.substr(0, Utf8Cut(line, kMostEventBytes)));
        if (field == 2) style = line.substr(at, comma - at);
        at = comma + 1;
    }
    const TextSize start = styleSize ? styleSize(style) : TextSize{};
    return std::string(line.substr(0, at)) + BoundedText(line.substr(at), script, start);
}

void BoundStyle(ASS_Style& style, ScriptSize script) {
    const double w = script.width, h = script.height;
    style.FontSize = Clamped(style.FontSize, 0, h);
    style.ScaleX = Clamped(style.ScaleX, 0, kMostScalePercent / 100);
    style.ScaleY = Clamped(style.ScaleY, 0, kMostScalePercent / 100);
    style.Spacing = Clamped(style.Spacing, -w / 8, w / 8);
    style.Outline = Clamped(style.Outline, 0, h / 8);
    style.Shadow = Clamped(style.Shadow, -h, h);
    style.Blur = Clamped(style.Blur, 0, h / 16);
}

size_t Utf8Cut(std::string_view text, size_t most) {
    if (text.size() <= most) return text.size();
    size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

std::vector<bool> KeptAtOnce(const std::vector<EventSpan>& events, size_t most) {
    std::vector<bool> kept(events.size(), false);
    std::vector<size_t> order(events.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return events[a].start < events[b].start; });
    // The ends of the kept events that may still show, soonest first.
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> showing;
    for (const size_t i : order) {
        const EventSpan& event = events[i];
        while (!showing.empty() && showing.top() <= event.start) showing.pop();
        if (event.duration <= 0) {
            kept[i] = true;  // never shows
            continue;
        }
        if (showing.size() >= most) continue;
        kept[i] = true;
        const int64_t end = event.start > INT64_MAX - event.duration ? INT64_MAX : event.start + event.duration;
        showing.push(end);
    }
    return kept;
}

}  // namespace subtitles
