// Lists the box tree of an MP4 file: each box's path, type, offset and
// size. Used by the tests and by the mp4_boxes tool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mp4_test {

struct Box {
    std::string path;     // types from the top, joined by '/': "moov/trak/mdia"
    std::string type;     // "moov"; "uuid:PROF" or "uuid:6b6840f2" for a "uuid" box; "!bad" where parsing stopped
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t header = 8;  // 16 for a large-size box
    int depth = 0;
};

// Reads up to `count` bytes at `offset` (fewer at the end of the file).
using ReadAt = std::function<std::string(uint64_t offset, size_t count)>;

std::vector<Box> ListBoxes(const ReadAt& read, uint64_t fileSize);
std::vector<Box> ListBoxes(const std::string& bytes);

// One line per box: indentation, type, offset and size.
std::string FormatBoxes(const std::vector<Box>& boxes);

// The `occurrence`-th box (from 0) with this path, or nullptr.
const Box* FindBox(const std::vector<Box>& boxes, std::string_view path, int occurrence = 0);
int CountBoxes(const std::vector<Box>& boxes, std::string_view path);

// Paths of all boxes in file order, for comparing whole trees.
std::vector<std::string> Paths(const std::vector<Box>& boxes);

}  // namespace mp4_test
