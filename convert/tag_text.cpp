/*
 * Walks the raw text one decoded character at a time and holds a space back until a visible
 * character follows it, so leading spaces and runs of spaces never reach the output.
 */
#include "convert/tag_text.h"

#include "media/utf8.h"

namespace engine {

namespace {

bool IsSpaceControl(char32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string CleanTagText(std::string_view raw, size_t mostCharacters) {
    std::string out;
    size_t characters = 0;
    bool spacePending = false;
    for (size_t at = 0; at < raw.size() && characters < mostCharacters;) {
        char32_t c = media::NextCharacter(raw, at);
        if (IsSpaceControl(c)) c = ' ';
        if (c == ' ') {
            // Only set once a character has been written, which drops leading spaces; a second
            // space in a row only sets the flag again.
            spacePending = characters > 0;
            continue;
        }
        if (IsControl(c)) continue;
        if (spacePending) {
            out += ' ';
            ++characters;
            spacePending = false;
            // The held-back space counts toward the limit: with a limit of 3, "ab c" gives "ab "
            // and stops here, and the trim below leaves "ab".
            if (characters == mostCharacters) break;
        }
        media::AppendUtf8(out, c);
        ++characters;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace engine
