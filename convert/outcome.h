// How one file's conversion ended.
#pragma once

#include <cstdint>

namespace engine {

enum class Outcome : int32_t { Completed = 0, Canceled = 1, Failed = 2 };

}  // namespace engine
