/*
 * Builds the track list of an input. StreamsOf walks the container's streams and numbers sound and
 * subtitle streams separately from 1, reading each one's tags, disposition and codec properties
 * through FactsOf; for a disc title, TakeTitleFacts then reorders them by the disc's tables.
 * SidecarFilesOf scans the input's directory for subtitle files named after it, with TagsOf
 * finding the dotted tags and ReadTags reading language and "forced" from them. ListTracks opens
 * the input, finds its stream information and joins both, with subtitle files only when no disc
 * title is given.
 */
#include "source/track_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "media/av_handles.h"
#include "media/input_context.h"
#include "media/language_codes.h"
#include "source/input_file.h"

namespace source {

namespace {

constexpr std::string_view kSidecarExtensions[] = {".srt", ".ass", ".ssa", ".vtt"};

// A missing key or a null value gives an empty string, so callers never see null.
std::string Tag(const AVStream& stream, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(stream.metadata, key, nullptr, 0);
    return entry != nullptr && entry->value != nullptr ? entry->value : "";
}

StreamFacts FactsOf(const AVStream& stream, int32_t number) {
    const AVCodecParameters& codec = *stream.codecpar;
    StreamFacts facts;
    facts.number = number;
    facts.index = stream.index;
    // An absent or unrecognised language tag becomes empty, not the raw tag.
    facts.language = media::LanguageOfTag(Tag(stream, "language")).value_or("");
    facts.codec = avcodec_get_name(codec.codec_id);
    // Only audio gets a channel count; subtitle streams keep 0.
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO) facts.channels = codec.ch_layout.nb_channels;
    facts.title = Tag(stream, "title");
    facts.isDefault = (stream.disposition & AV_DISPOSITION_DEFAULT) != 0;
    facts.forced = (stream.disposition & AV_DISPOSITION_FORCED) != 0;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    // A codec without a descriptor counts as text subtitles.
    facts.bitmap = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB) != 0;
    facts.decodable = avcodec_find_decoder(codec.codec_id) != nullptr;
    return facts;
}

// Only the text's end is lowered, so `end` must already be lower case, as each entry of
// kSidecarExtensions is.
bool EndsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && media::LowerCase(text.substr(text.size() - end.size())) == end;
}

// The tags between an input's name and a subtitle file's extension
// ("eng.forced" of "film.eng.forced.srt"), or nothing when the file is not
// named after the input.
std::optional<std::string_view> TagsOf(std::string_view name, std::string_view stem) {
    // The name must be the stem, a dot and at least one more character: with stem "film",
    // "film.srt" passes, while "filmx.srt" and "film" do not.
    if (name.size() <= stem.size() + 1 || name.substr(0, stem.size()) != stem || name[stem.size()] != '.')
        return std::nullopt;
    for (std::string_view extension : kSidecarExtensions) {
        if (!EndsWithNoCase(name, extension)) continue;
        const size_t from = stem.size() + 1;
        const size_t end = name.size() - extension.size();
        // "film.srt" gives from 5 and end 5, so an empty view: named after the input but without
        // tags, which differs from nullopt.
        return end > from ? name.substr(from, end - from) : std::string_view();
    }
    return std::nullopt;
}

void ReadTags(std::string_view tags, SidecarFile& file) {
    while (!tags.empty()) {
        const size_t dot = tags.find('.');
        const std::string_view tag = tags.substr(0, dot);
        tags = dot == std::string_view::npos ? std::string_view() : tags.substr(dot + 1);
        // Unknown tags are ignored, and only the first recognised language is kept:
        // "film.eng.fre.srt" gets eng.
        if (media::LowerCase(tag) == "forced")
            file.forced = true;
        else if (std::optional<std::string> language = media::LanguageOfTag(tag); language && file.language.empty())
            file.language = *language;
    }
}

// Puts the streams the disc's tables describe first, in their order, with
// what the tables say of them, and numbers them again.
void TakeTitleFacts(std::vector<StreamFacts>& streams, const std::vector<media::TitleStream>& described,
                    const AVFormatContext& input) {
    std::vector<StreamFacts> ordered;
    for (const media::TitleStream& facts : described) {
        for (auto it = streams.begin(); it != streams.end(); ++it) {
            // Streams are matched by the container stream's id, not its index.
            if (input.streams[it->index]->id != facts.streamId) continue;
            it->language = media::LanguageOfTag(facts.language).value_or("");
            // The tables' channel count replaces the stream's only when they give a positive one.
            if (facts.channels > 0) it->channels = facts.channels;
            ordered.push_back(std::move(*it));
            // Erasing invalidates `it`, so the break must follow; each described stream takes at
            // most one match.
            streams.erase(it);
            break;
        }
    }
    for (StreamFacts& rest : streams) ordered.push_back(std::move(rest));
    // Renumbering makes track N mean the N-th stream in the disc's order.
    for (size_t i = 0; i < ordered.size(); ++i) ordered[i].number = static_cast<int32_t>(i) + 1;
    streams = std::move(ordered);
}

}  // namespace

TrackList StreamsOf(const AVFormatContext& input, const media::DiscTitle* title) {
    TrackList list;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& stream = *input.streams[i];
        const AVMediaType kind = stream.codecpar->codec_type;
        if (kind == AVMEDIA_TYPE_AUDIO)
            list.sound.push_back(FactsOf(stream, static_cast<int32_t>(list.sound.size()) + 1));
        else if (kind == AVMEDIA_TYPE_SUBTITLE)
            list.subtitles.push_back(FactsOf(stream, static_cast<int32_t>(list.subtitles.size()) + 1));
    }
    if (title != nullptr) {
        TakeTitleFacts(list.sound, title->sound, input);
        TakeTitleFacts(list.subtitles, title->subtitles, input);
    }
    return list;
}

std::vector<SidecarFile> SidecarFilesOf(const std::string& inputPath) {
    namespace fs = std::filesystem;
    const fs::path input(inputPath);
    const std::string stem = input.stem().string();
    std::vector<SidecarFile> files;
    std::error_code ec;
    // An input without a directory part is looked for in the current directory; a directory that
    // cannot be read gives no files.
    fs::directory_iterator entries(input.has_parent_path() ? input.parent_path() : fs::path("."), ec);
    if (ec) return files;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        const std::optional<std::string_view> tags = TagsOf(name, stem);
        // The input itself is skipped, as "film.srt" would otherwise match its own stem; an error
        // from is_regular_file counts as not a regular file.
        if (!tags || name == input.filename().string() || !entry.is_regular_file(ec)) continue;
        SidecarFile file;
        file.path = entry.path().string();
        ReadTags(*tags, file);
        files.push_back(std::move(file));
    }
    // Sorted by path, because directory iteration order is unspecified.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

media::ResultOr<TrackList> ListTracks(const std::string& inputPath, std::shared_ptr<const media::DiscTitle> title) {
    // A disc title skips the input file check.
    if (media::Result refusal = title ? media::Result::Ok() : InputFileRefusal(inputPath); !refusal.ok())
        return {refusal};
    const media::Result notMedia = media::Result::Failure(EINVAL, "not a media file");
    media::InputContext input;
    // A title's own failure is reported when it has one, else "not a media file".
    if (input.Open(inputPath, title) < 0) return {input.titleFailure().ok() ? notMedia : input.titleFailure()};
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return {notMedia};
    TrackList list = StreamsOf(*input, title.get());
    if (!title) list.sidecars = SidecarFilesOf(inputPath);
    return {media::Result::Ok(), std::move(list)};
}

}  // namespace source
