// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs a program with arguments (no shell) and returns its exit status;
// what it prints goes to `output` when given (stdout and stderr together).
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// Makes a media fixture with the ffmpeg tool: `args` go between
// "ffmpeg -v error -y" and the output path. Fails the current test (and
// returns false) when ffmpeg is missing or fails.
bool MakeMedia(const std::vector<std::string>& args, const std::filesystem::path& out);

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace testing_support
