// A writer over an in-memory file, with readers for what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp4/writer.h"
#include "tests/mp4/box_dump.h"
#include "tests/mp4/memory_file.h"
#include "tests/mp4/test_bytes.h"

namespace mp4_test {

// Each test gets a fresh MemoryFileData. The writer writes through a MemoryFile over it, and the
// fixture keeps its own pointer so it can read the bytes back after Finish.
struct WriterFixture : ::testing::Test {
    std::shared_ptr<MemoryFileData> data = std::make_shared<MemoryFileData>();
    mp4::Mp4Writer writer;

    // An ASSERT failure here returns only from this helper, not from the calling test.
    void Open(mp4::Mp4Layout layout) {
        ASSERT_TRUE(writer.Open(layout, std::make_unique<MemoryFile>(data)).ok());
    }

    // A payload that tells where it came from.
    static std::vector<uint8_t> Payload(int32_t track, int32_t index, size_t size) {
        std::vector<uint8_t> bytes(size);
        // Byte i is track*101 + index*7 + i, kept to 8 bits. For track 1 and index 2, byte 0 is
        // 115. This lets data read back at an offset be matched to its track and sample.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(track * 101 + index * 7 + static_cast<int>(i));
        return bytes;
    }

    media::Result Video(int32_t track, int32_t index, size_t size, bool key) {
        std::vector<uint8_t> bytes = Payload(track, index, size);
        return writer.WriteVideoFrame(bytes.data(), static_cast<int32_t>(size), track, key ? 1 : 0);
    }

    // Audio samples are always marked as key samples.
    media::Result Audio(int32_t track, int32_t index, size_t size) {
        std::vector<uint8_t> bytes = Payload(track, index, size);
        mp4::Mp4Packet packet;
        packet.data = bytes.data();
        packet.size = static_cast<int32_t>(size);
        packet.trackIndex = track;
        packet.key = true;
        return writer.WriteSample(packet);
    }

    // Parses the whole in-memory file as written so far, reading through the shared data.
    std::vector<Box> Boxes() const { return ListBoxes([this](uint64_t o, size_t n) { return data->Read(o, n); }, data->size); }

    // occurrence selects the nth box matching path, in listing order. If no box matches, the test
    // gets a non-fatal failure showing the listing, and the method returns an empty string.
    std::string BoxBytes(const std::string& path, int occurrence = 0) const {
        std::vector<Box> boxes = Boxes();
        const Box* box = FindBox(boxes, path, occurrence);
        if (!box) {
            ADD_FAILURE() << "no box " << path << " #" << occurrence << " in\n" << FormatBoxes(boxes);
            return {};
        }
        return data->Read(box->offset, static_cast<size_t>(box->size));
    }

    // The 32-bit (or 64-bit) values after a full box header and entry count.
    std::vector<uint64_t> TableEntries(const std::string& path, int occurrence, size_t headerBytes, int width) const {
        std::string bytes = BoxBytes(path, occurrence);
        std::vector<uint64_t> values;
        for (size_t at = headerBytes; at + static_cast<size_t>(width) <= bytes.size(); at += static_cast<size_t>(width))
            values.push_back(ReadBe(bytes, at, width));
        return values;
    }

    // Uses the 64-bit co64 table when that trak occurrence has one, and otherwise stco. Both
    // tables have a 16-byte prefix, with entries 8 or 4 bytes wide.
    std::vector<uint64_t> ChunkOffsets(int trak) const {
        std::vector<Box> boxes = Boxes();
        if (FindBox(boxes, "moov/trak/mdia/minf/stbl/co64", trak))
            return TableEntries("moov/trak/mdia/minf/stbl/co64", trak, 16, 8);
        return TableEntries("moov/trak/mdia/minf/stbl/stco", trak, 16, 4);
    }
};

}  // namespace mp4_test
