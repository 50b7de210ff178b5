// The boxes of a movie's tags (movie_tags.h), one function per box, each
// writing its whole box.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mp4/movie_tags.h"
#include "mp4/output_stream.h"

namespace mp4 {

// iPod layout: "udta" holding "meta" (a full box) with its handler and the
// item list.
void UdtaBox(Mp4OutputStream& out, const MovieTags& tags);
void MetaBox(Mp4OutputStream& out, const MovieTags& tags);
// The handler of the item list: type "mdir", maker "appl", no name (33 bytes).
void MetaHdlrBox(Mp4OutputStream& out);
// The items in order: "©nam", "©too"; for a TV show "tvsh", "tvsn",
// "tves", "tven"; "stik"; "sonm" and "sosn" when there are sort names;
// "covr" when there is a cover. Empty texts are left out.
void IlstBox(Mp4OutputStream& out, const MovieTags& tags);

// Each item holds one "data" box: its type (1 UTF-8 text, 21 a big-endian
// integer, 13 a JPEG picture), a 32-bit 0 (no locale), then the value.
void NamBox(Mp4OutputStream& out, std::string_view title);
void TooBox(Mp4OutputStream& out, std::string_view program);
void TvshBox(Mp4OutputStream& out, std::string_view show);
void TvsnBox(Mp4OutputStream& out, int32_t season);    // 32 bits
void TvesBox(Mp4OutputStream& out, int32_t episode);   // 32 bits
void TvenBox(Mp4OutputStream& out, std::string_view episodeId);
void StikBox(Mp4OutputStream& out, MovieKind kind);    // 8 bits
void SonmBox(Mp4OutputStream& out, std::string_view sortTitle);
void SosnBox(Mp4OutputStream& out, std::string_view sortShow);
void CovrBox(Mp4OutputStream& out, std::span<const uint8_t> jpeg);

// PSP layout: a "uuid" box of extended type "USMT" (the same identifier
// as the per-track ones) holding "MTDT" with the program, the title and
// the date, each cut at kPspTitleCharacters characters and left out when
// empty.
void UsmtTitleBox(Mp4OutputStream& out, const MovieTags& tags);
// Size, "MTDT", the 16-bit entry count, then the entries.
void MtdtBox(Mp4OutputStream& out, const MovieTags& tags);

// One "MTDT" entry: its 16-bit size (10 + the text's UTF-16 bytes with the
// terminating zero), its 32-bit type, the 16-bit packed language code,
// 16-bit 1 (UTF-16), then the text as big-endian UTF-16 and a zero.
enum class MtdtType : uint32_t { Title = 1, Date = 3, Program = 4 };
void MtdtEntry(Mp4OutputStream& out, MtdtType type, std::string_view language, const std::u16string& text);

// A three-letter ISO 639-2 code packed into 15 bits, five bits a letter
// ("und": 0x55C4).
constexpr uint16_t PackedLanguage(std::string_view code) {
    return static_cast<uint16_t>(((code[0] - 0x60) << 10) | ((code[1] - 0x60) << 5) | (code[2] - 0x60));
}

// `utf8` as UTF-16 of at most `mostCharacters` characters (a character
// beyond the first 65536 takes two units and is never split); bytes that
// are not well-formed UTF-8 become U+FFFD.
std::u16string Utf16Of(std::string_view utf8, size_t mostCharacters);

}  // namespace mp4
