/*
 * Reads a media file's headers with libavformat into MovieFacts: the picture size of a video
 * stream that is not cover art, the first audio stream's sample rate, and the overall duration and
 * bit rate. Each failure returns nothing and, when `reason` is given, fills it with libav's error
 * text or a plain sentence.
 */
#include "engine/movie_facts.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <array>
#include <cmath>
#include <memory>

namespace engine {

namespace {

// Lets unique_ptr close the input on every return path once it has been opened.
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

std::string ErrorText(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

}  // namespace

std::optional<MovieFacts> ReadMovieFacts(const std::string& path, std::string* reason) {
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        if (reason) *reason = ErrorText(rc);
        return std::nullopt;
    }
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    // Picture sizes and the overall bit rate are known only once the
    // streams' first packets have been looked at.
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0) {
        if (reason) *reason = ErrorText(rc);
        return std::nullopt;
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
    if (!facts.HasPicture() && facts.sampleRate == 0) {
        if (reason) *reason = "it holds neither pictures nor sound";
        return std::nullopt;
    }
    // AV_TIME_BASE units are microseconds, so 90,500,000 becomes 90500 ms. A zero or negative
    // duration leaves 0.
    if (input->duration > 0) facts.durationMs = av_rescale(input->duration, 1000, AV_TIME_BASE);
    if (input->bit_rate > 0) facts.bitrateKbps = static_cast<int32_t>(std::lround(static_cast<double>(input->bit_rate) / 1000.0));
    return facts;
}

}  // namespace engine
