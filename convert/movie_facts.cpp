#include "convert/movie_facts.h"

#include <array>
#include <cerrno>
#include <cmath>

#include "media/av_handles.h"

extern "C" {
#include <libavutil/error.h>
}

namespace engine {

namespace {

std::string ErrorText(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

// The file's header opened; its streams looked at too when `streams` is
// set or the header states no duration. Empty when the file cannot be read
// as media, with the library's error code in `*error`.
media::FormatContextPtr OpenHeader(const std::string& path, bool streams, int* error) {
    AVFormatContext* raw = nullptr;
    *error = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (*error < 0) return nullptr;  // raw is freed
    media::FormatContextPtr input(raw);
    if (streams || input->duration <= 0) {
        *error = avformat_find_stream_info(input.get(), nullptr);
        if (*error < 0) return nullptr;
    }
    return input;
}

}  // namespace

media::ResultOr<MovieFacts> ReadMovieFacts(const std::string& path) {
    // Picture sizes and the overall bit rate are known only once the
    // streams' first packets have been looked at.
    int error = 0;
    const media::FormatContextPtr input = OpenHeader(path, true, &error);
    if (!input) {
        const int number = AVUNERROR(error);
        return {media::Result::Failure(number > 0 && number < 4096 ? number : EINVAL, ErrorText(error))};
    }
    MovieFacts facts;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && !facts.HasPicture() &&
            !(input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            facts.width = p->width;
            facts.height = p->height;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && facts.sampleRate == 0) {
            facts.sampleRate = p->sample_rate;
        }
    }
    if (!facts.HasPicture() && facts.sampleRate == 0)
        return {media::Result::Failure(EINVAL, "it holds neither pictures nor sound")};
    facts.tags = TagsOf(*input);
    if (input->duration > 0) facts.durationMs = av_rescale(input->duration, 1000, AV_TIME_BASE);
    if (input->bit_rate > 0) facts.bitrateKbps = static_cast<int32_t>(std::lround(static_cast<double>(input->bit_rate) / 1000.0));
    return {media::Result::Ok(), std::move(facts)};
}

std::optional<double> StatedSeconds(const std::string& path) {
    int error = 0;
    const media::FormatContextPtr input = OpenHeader(path, false, &error);
    if (!input || input->duration <= 0) return std::nullopt;
    return static_cast<double>(input->duration) / AV_TIME_BASE;
}

}  // namespace engine
