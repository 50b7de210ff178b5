/*
 * Opens a media file with libavformat, without decoding it, and turns the duration its container
 * states into seconds, closing the input whenever it was opened.
 */
#include "cli/probe.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

#include "source/input_file.h"

namespace cli {

namespace {
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
}  // namespace

std::optional<double> ProbeDurationSeconds(const std::string& path) {
    // A named pipe or a device could hold the opening for ever.
    if (source::InputFileRefusal(path)) return std::nullopt;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    // Streams are probed only when the header states no positive duration; a failed probe gives
    // nullopt.
    if (input->duration <= 0 && avformat_find_stream_info(input.get(), nullptr) < 0) return std::nullopt;
    if (input->duration <= 0) return std::nullopt;
    // Duration is in AV_TIME_BASE units, so 90,000,000 gives 90.0 seconds.
    return static_cast<double>(input->duration) / AV_TIME_BASE;
}

}  // namespace cli
