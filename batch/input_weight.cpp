#include "batch/input_weight.h"

#include <filesystem>

#include "convert/movie_facts.h"
#include "source/input_file.h"

namespace engine {

InputWeight WeighInput(const std::string& path, bool probe) {
    InputWeight w;
    // A named pipe or a device could hold the opening for ever, and its
    // bytes belong to the conversion.
    if (!source::InputFileRefusal(path).ok()) return w;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) w.bytes = size;
    if (probe) w.seconds = StatedSeconds(path);
    return w;
}

}  // namespace engine
