// What is known of an input before it is converted, for the batch's time
// left: its size and the duration its header states.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

struct InputWeight {
    uint64_t bytes = 0;             // 0 when unknown
    std::optional<double> seconds;  // the stated duration
};

// The size of a regular file and, with `probe`, the duration read from its
// header without decoding. Nothing is read from anything but a regular
// file: a pipe's bytes belong to the conversion.
InputWeight WeighInput(const std::string& path, bool probe);

}  // namespace engine
