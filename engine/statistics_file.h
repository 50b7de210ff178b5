// The statistics file the two passes of a file share.
#pragma once

#include <string>

namespace engine {

// A unique path in the temporary folder, removed with the encoders'
// companion files when the owner goes.
class StatisticsFile {
public:
    StatisticsFile() = default;
    ~StatisticsFile();
    StatisticsFile(const StatisticsFile&) = delete;
    StatisticsFile& operator=(const StatisticsFile&) = delete;

    // False when the temporary folder takes no file.
    bool Make();
    // Empty until made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace engine
