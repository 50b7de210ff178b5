/*
 * Reads a container's text tags and its cover picture through FFmpeg's format layer, opening only
 * the header and decoding nothing. ReadFileTags checks the path, opens the file and hands the
 * context to TagsOf, which ReadMovieFacts also calls on a context it has opened itself.
 */
#include "convert/file_tags.h"

#include <sys/stat.h>

#include "media/av_handles.h"

namespace engine {

namespace {

std::string Tag(const AVFormatContext& input, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(input.metadata, key, nullptr, 0);
    // A missing key and an entry without a value both give an empty string, so an absent tag reads
    // the same as an empty one.
    return entry && entry->value ? entry->value : "";
}

}  // namespace

FileTags TagsOf(const AVFormatContext& input) {
    FileTags tags;
    tags.texts.title = Tag(input, "title");
    tags.texts.show = Tag(input, "show");
    tags.texts.seasonNumber = Tag(input, "season_number");
    tags.texts.episodeSort = Tag(input, "episode_sort");
    tags.texts.episodeId = Tag(input, "episode_id");
    tags.texts.mediaType = Tag(input, "media_type");
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& stream = *input.streams[i];
        const AVPacket& picture = stream.attached_pic;
        // A stream that is not marked as an attached picture, has no bytes, or holds more than
        // kMostCoverBytes (16 MiB) is passed over, so a later marked stream can still be the
        // cover.
        if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 || picture.data == nullptr || picture.size <= 0 ||
            static_cast<size_t>(picture.size) > kMostCoverBytes)
            continue;
        tags.cover = AttachedPicture{{picture.data, picture.data + picture.size}, stream.codecpar->codec_id};
        break;
    }
    return tags;
}

FileTags ReadFileTags(const std::string& path) {
    struct stat st {};
    // Directories and other non-regular paths never reach the demuxer; any failure here gives
    // empty texts and no cover.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return {};  // raw is freed
    const media::FormatContextPtr input(raw);
    return TagsOf(*input);
}

}  // namespace engine
