/*
 * Writes a movie's tags in one of two forms. For the Ipod layout, "udta" holds "meta" with a
 * handler and an item list whose items each wrap one "data" box; for the Psp layout, a "uuid" box
 * holds "MTDT" with UTF-16 texts. Items and entries have sizes known up front and write them
 * directly, while the containers back-patch theirs with BeginBox and FinishBox. MTDT texts are
 * converted and cut by Utf16Of before their sizes are counted.
 */
#include "mp4/tag_boxes.h"

#include "media/utf8.h"

namespace mp4 {

namespace {

enum class DataType : uint32_t { Utf8 = 1, Jpeg = 13, Integer = 21 };

// An item of the list: its header, then its one "data" box.
void ItemBox(Mp4OutputStream& out, const char* type, DataType dataType, std::span<const uint8_t> value) {
    // The "data" box is 16 bytes of header (size, type, data type, locale) plus the value, and the
    // item adds its own 8: a 2-byte title gives 18 and 26.
    const auto dataSize = static_cast<uint32_t>(16 + value.size());
    out.PutBe32(8 + dataSize);
    out.PutTag(type);
    out.PutBe32(dataSize);
    out.PutTag("data");
    out.PutBe32(static_cast<uint32_t>(dataType));
    out.PutBe32(0);  // locale
    out.PutBytes(value.data(), static_cast<int64_t>(value.size()));
}

void TextItemBox(Mp4OutputStream& out, const char* type, std::string_view text) {
    // The text's bytes go out as they are, without a terminator.
    ItemBox(out, type, DataType::Utf8, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void IntegerItemBox(Mp4OutputStream& out, const char* type, uint32_t value, size_t bytes) {
    // bytes must be at most 4, the size of be; the low `bytes` bytes of value go out most
    // significant first, so 5 in 4 bytes is 00 00 00 05 and in 1 byte is 05.
    uint8_t be[4] = {};
    for (size_t i = 0; i < bytes; ++i) be[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
    ItemBox(out, type, DataType::Integer, {be, bytes});
}

constexpr uint32_t kUuidTail[3] = {0x21D24FCE, 0xBB88695C, 0xFAC9C740};

}  // namespace

void UdtaBox(Mp4OutputStream& out, const MovieTags& tags) {
    const int64_t start = BeginBox(out, "udta");
    MetaBox(out, tags);
    out.FinishBox(start);
}

void MetaBox(Mp4OutputStream& out, const MovieTags& tags) {
    const int64_t start = BeginBox(out, "meta");
    out.PutBe32(0);  // version and flags
    MetaHdlrBox(out);
    IlstBox(out, tags);
    out.FinishBox(start);
}

void MetaHdlrBox(Mp4OutputStream& out) {
    // 33 bytes: 8 of header, six 32-bit fields (version and flags, 0, "mdir", "appl", 0, 0) and
    // the single name byte.
    out.PutBe32(33);
    out.PutTag("hdlr");
    out.PutBe32(0);  // version and flags
    out.PutBe32(0);
    out.PutTag("mdir");
    out.PutTag("appl");
    out.PutBe32(0);
    out.PutBe32(0);
    out.PutByte(0);  // an empty name
}

void IlstBox(Mp4OutputStream& out, const MovieTags& tags) {
    const int64_t start = BeginBox(out, "ilst");
    if (!tags.title.empty()) NamBox(out, tags.title);
    if (!tags.program.empty()) TooBox(out, tags.program);
    if (tags.kind == MovieKind::TvShow) {
        if (!tags.show.empty()) TvshBox(out, tags.show);
        // Season and episode are written for every TV show, zero included; only empty texts are
        // skipped.
        TvsnBox(out, tags.season);
        TvesBox(out, tags.episode);
        if (!tags.episodeId.empty()) TvenBox(out, tags.episodeId);
    }
    // Written for every kind, the MovieKind value as a single byte.
    StikBox(out, tags.kind);
    if (!tags.sortTitle.empty()) SonmBox(out, tags.sortTitle);
    if (tags.kind == MovieKind::TvShow && !tags.sortShow.empty()) SosnBox(out, tags.sortShow);
    if (!tags.cover.empty()) CovrBox(out, tags.cover);
    out.FinishBox(start);
}

void NamBox(Mp4OutputStream& out, std::string_view title) { TextItemBox(out, "\xA9nam", title); }
void TooBox(Mp4OutputStream& out, std::string_view program) { TextItemBox(out, "\xA9too", program); }
void TvshBox(Mp4OutputStream& out, std::string_view show) { TextItemBox(out, "tvsh", show); }
void TvsnBox(Mp4OutputStream& out, int32_t season) { IntegerItemBox(out, "tvsn", static_cast<uint32_t>(season), 4); }
void TvesBox(Mp4OutputStream& out, int32_t episode) { IntegerItemBox(out, "tves", static_cast<uint32_t>(episode), 4); }
void TvenBox(Mp4OutputStream& out, std::string_view episodeId) { TextItemBox(out, "tven", episodeId); }
void StikBox(Mp4OutputStream& out, MovieKind kind) { IntegerItemBox(out, "stik", static_cast<uint32_t>(kind), 1); }
void SonmBox(Mp4OutputStream& out, std::string_view sortTitle) { TextItemBox(out, "sonm", sortTitle); }
void SosnBox(Mp4OutputStream& out, std::string_view sortShow) { TextItemBox(out, "sosn", sortShow); }
void CovrBox(Mp4OutputStream& out, std::span<const uint8_t> jpeg) { ItemBox(out, "covr", DataType::Jpeg, jpeg); }

void UsmtTitleBox(Mp4OutputStream& out, const MovieTags& tags) {
    const int64_t start = BeginBox(out, "uuid");
    // The extended type: "USMT" followed by the three kUuidTail words.
    out.PutTag("USMT");
    for (uint32_t word : kUuidTail) out.PutBe32(word);
    MtdtBox(out, tags);
    out.FinishBox(start);
}

void MtdtBox(Mp4OutputStream& out, const MovieTags& tags) {
    struct Entry {
        MtdtType type;
        const char* language;
        std::u16string text;
    };
    const Entry entries[] = {
        {MtdtType::Program, "eng", Utf16Of(tags.program, kPspTitleCharacters)},
        {MtdtType::Title, "eng", Utf16Of(tags.title, kPspTitleCharacters)},
        {MtdtType::Date, "und", Utf16Of(tags.date, kPspTitleCharacters)},
    };
    uint32_t count = 0;
    // Counted first because the 16-bit count precedes the entries; an entry with empty text is
    // neither counted nor written.
    for (const Entry& e : entries) count += e.text.empty() ? 0 : 1;
    const int64_t start = BeginBox(out, "MTDT");
    out.PutBe16(count);
    for (const Entry& e : entries)
        if (!e.text.empty()) MtdtEntry(out, e.type, e.language, e.text);
    out.FinishBox(start);
}

void MtdtEntry(Mp4OutputStream& out, MtdtType type, std::string_view language, const std::u16string& text) {
    // 10 bytes of fixed fields (size, type, language, encoding) plus two per unit and two for the
    // terminator, so 3 units give 18.
    out.PutBe16(static_cast<uint32_t>(10 + 2 * (text.size() + 1)));
    out.PutBe32(static_cast<uint32_t>(type));
    out.PutBe16(PackedLanguage(language));
    out.PutBe16(1);  // UTF-16
    for (char16_t unit : text) out.PutBe16(unit);
    out.PutBe16(0);
}

std::u16string Utf16Of(std::string_view utf8, size_t mostCharacters) {
    std::u16string out;
    // Counts characters, not units, so a character beyond U+FFFF counts once and the result can
    // hold more than mostCharacters units. The loop relies on NextCharacter moving at forward.
    for (size_t at = 0, characters = 0; at < utf8.size() && characters < mostCharacters; ++characters) {
        const char32_t c = media::NextCharacter(utf8, at);
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // A surrogate pair: U+1F600 gives 0xD83D, then 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}  // namespace mp4
