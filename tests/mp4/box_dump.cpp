/*
 * Walks the box tree of an MP4 file for tests. ListLevel reads each header through the caller's
 * read function and records the box's offset, size, depth and slash-joined path. It descends into
 * the types ChildrenAt knows, after skipping their fixed fields. The result is one flat list in
 * file order. FindBox and CountBoxes look boxes up by exact path in it, Paths lists the paths, and
 * FormatBoxes prints an indented dump.
 */
#include "tests/mp4/box_dump.h"

#include <map>
#include <sstream>

namespace mp4_test {
namespace {

// Big-endian value of count bytes starting at at; the caller must make sure those bytes exist.
uint64_t Be(const std::string& bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// A "uuid" box is named by the first four bytes of its identifier: as
// letters when they are ("PROF"), otherwise in hex ("6b6840f2").
std::string UuidLabel(const std::string& head) {
    bool letters = true;
    // Printable ASCII, 0x20 to 0x7E.
    for (char c : head) letters = letters && c >= 0x20 && c < 0x7F;
    if (letters) return head;
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : head) {
        hex += kDigits[static_cast<uint8_t>(c) >> 4];
        hex += kDigits[static_cast<uint8_t>(c) & 0x0F];
    }
    return hex;
}

// Bytes to skip inside a box before its child boxes start; -1: no children.
int ChildrenAt(const std::string& type) {
    // stsd and dref skip 4 bytes of version and flags plus a 4-byte entry count. meta skips only
    // its version and flags.
    static const std::map<std::string, int> table = {
        {"moov", 0}, {"trak", 0}, {"edts", 0}, {"mdia", 0}, {"minf", 0}, {"dinf", 0}, {"stbl", 0},
        {"udta", 0}, {"stsd", 8}, {"dref", 8}, {"avc1", 78}, {"mp4v", 78}, {"mp4a", 28},
        // The tags: "meta" is a full box; each item of the list holds its "data".
        {"meta", 4}, {"ilst", 0}, {"\xA9nam", 0}, {"\xA9too", 0}, {"tvsh", 0}, {"tvsn", 0}, {"tves", 0},
        {"tven", 0}, {"stik", 0}, {"sonm", 0}, {"sosn", 0}, {"covr", 0},
    };
    auto it = table.find(type);
    return it == table.end() ? -1 : it->second;
}

void ListLevel(const ReadAt& read, uint64_t begin, uint64_t end, const std::string& parent, int depth,
               std::vector<Box>& out) {
    uint64_t at = begin;
    // Fewer than 8 bytes left cannot hold a header and are ignored.
    while (end - at >= 8) {
        // Sixteen bytes are read so that a 64-bit size, if present, is already at hand.
        std::string head = read(at, 16);
        if (head.size() < 8) break;
        Box box;
        box.offset = at;
        box.depth = depth;
        box.type = head.substr(4, 4);
        box.size = Be(head, 0, 4);
        // Size 1 means a 64-bit size follows in bytes 8 to 15 and the header grows to 16 bytes.
        // Size 0 means the box runs to the end of its enclosing range.
        if (box.size == 1) {
            if (head.size() < 16) box.size = 0;
            else box.size = Be(head, 8, 8);
            box.header = 16;
        } else if (box.size == 0) {
            box.size = end - at;
        }
        // A size that cannot hold the header, or that overruns the parent, ends this level with
        // one "!bad" box covering the rest. For example, size 4 at offset 0 of a 100-byte range
        // gives "!bad" with size 100.
        if (box.size < box.header || box.size > end - at) {
            box.type = "!bad";
            box.size = end - at;
            box.path = parent.empty() ? box.type : parent + "/" + box.type;
            out.push_back(box);
            return;
        }
        if (box.type == "uuid" && box.size >= box.header + 16) box.type += ":" + UuidLabel(read(at + box.header, 4));
        box.path = parent.empty() ? box.type : parent + "/" + box.type;
        out.push_back(box);
        int skip = ChildrenAt(box.type);
        // A child range is walked only if the box is large enough for its fixed fields.
        if (skip >= 0 && box.size >= box.header + static_cast<uint64_t>(skip))
            ListLevel(read, at + box.header + static_cast<uint64_t>(skip), at + box.size, box.path, depth + 1, out);
        at += box.size;
    }
}

}  // namespace

std::vector<Box> ListBoxes(const ReadAt& read, uint64_t fileSize) {
    std::vector<Box> boxes;
    ListLevel(read, 0, fileSize, "", 0, boxes);
    return boxes;
}

std::vector<Box> ListBoxes(const std::string& bytes) {
    // Reads past the end return empty or short strings, which stop the walk.
    return ListBoxes([&bytes](uint64_t offset, size_t count) {
        return offset >= bytes.size() ? std::string() : bytes.substr(static_cast<size_t>(offset), count);
    }, bytes.size());
}

std::string FormatBoxes(const std::vector<Box>& boxes) {
    std::ostringstream text;
    for (const Box& box : boxes)
        text << std::string(static_cast<size_t>(box.depth) * 2, ' ') << box.type << "  offset " << box.offset
             << "  size " << box.size << "\n";
    return text.str();
}

// occurrence counts from 0 among boxes with exactly this path. The result is null when there are
// fewer matches.
const Box* FindBox(const std::vector<Box>& boxes, std::string_view path, int occurrence) {
    for (const Box& box : boxes)
        if (box.path == path && occurrence-- == 0) return &box;
    return nullptr;
}

int CountBoxes(const std::vector<Box>& boxes, std::string_view path) {
    int count = 0;
    for (const Box& box : boxes) count += box.path == path ? 1 : 0;
    return count;
}

std::vector<std::string> Paths(const std::vector<Box>& boxes) {
    std::vector<std::string> paths;
    for (const Box& box : boxes) paths.push_back(box.path);
    return paths;
}

}  // namespace mp4_test
