/*
 * Escapes names so that backslashes and control bytes print as visible sequences, and reverses the
 * escaping. The backslash is the only escape lead in both directions, so UnescapedName of
 * EscapedName's result gives the text back.
 */
#include "batch/escaped_name.h"

namespace engine {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::optional<int> HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

}  // namespace

std::string EscapedName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is doubled so that a name's own backslash never reads back as an escape.
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            // The high four bits come first, then the low four: byte 0x07 becomes "\x07".
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapedName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A lone backslash at the end is refused.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'x': {
                // i is at the x, so three characters from i are needed to hold both digits.
                if (text.size() - i < 3) return std::nullopt;  // two digits follow the x
                const std::optional<int> high = HexValue(text[i + 1]);
                const std::optional<int> low = HexValue(text[i + 2]);
                if (!high || !low) return std::nullopt;
                out += static_cast<char>(*high * 16 + *low);
                // This moves i onto the second digit; the loop's ++i then steps past it.
                i += 2;
                break;
            }
            // Any other character after a backslash makes the whole text unreadable rather than
            // being kept as it is.
            default: return std::nullopt;
        }
    }
    return out;
}

}  // namespace engine
