// Developer tool: prints the box tree of MP4 files.
//   mp4_boxes FILE...
#include <cstdio>
#include <fstream>
#include <iostream>

#include "tests/mp4/box_dump.h"

// Returns 2 on a usage error and 1 if any file could not be opened; the remaining files are still
// listed.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: mp4_boxes FILE...\n";
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        // Opening at the end lets tellg report the file size.
        std::ifstream in(argv[i], std::ios::binary | std::ios::ate);
        if (!in) {
            std::cerr << argv[i] << ": cannot open\n";
            status = 1;
            continue;
        }
        const uint64_t size = static_cast<uint64_t>(in.tellg());
        auto read = [&in](uint64_t offset, size_t count) {
            std::string bytes(count, '\0');
            // A short read at the end sets eof and fail, which would make every later seek fail
            // without this reset.
            in.clear();
            in.seekg(static_cast<std::streamoff>(offset));
            in.read(bytes.data(), static_cast<std::streamsize>(count));
            // Trims to the bytes actually read, so a read past the end returns fewer bytes, as
            // ReadAt allows.
            bytes.resize(static_cast<size_t>(in.gcount()));
            return bytes;
        };
        // A name header is printed only when several files are given.
        if (argc > 2) std::cout << argv[i] << ":\n";
        std::cout << mp4_test::FormatBoxes(mp4_test::ListBoxes(read, size));
    }
    return status;
}
