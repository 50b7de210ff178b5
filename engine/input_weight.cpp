#include "engine/input_weight.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <memory>

#include "source/input_file.h"

namespace engine {

namespace {
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

std::optional<double> StatedDuration(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (input->duration <= 0 && avformat_find_stream_info(input.get(), nullptr) < 0) return std::nullopt;
    if (input->duration <= 0) return std::nullopt;
    return static_cast<double>(input->duration) / AV_TIME_BASE;
}
}  // namespace

InputWeight WeighInput(const std::string& path, bool probe) {
    InputWeight w;
    // A named pipe or a device could hold the opening for ever, and its
    // bytes belong to the conversion.
    if (source::InputFileRefusal(path)) return w;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) w.bytes = size;
    if (probe) w.seconds = StatedDuration(path);
    return w;
}

}  // namespace engine
