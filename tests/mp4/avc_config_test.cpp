/*
 * Table tests for converting an H.264 byte stream to length-prefixed units, for finding the
 * parameter sets and for building the decoder configuration record. Inputs are built with the Be
 * byte builder and compared as hex, so a failure shows the bytes. V and S convert between strings
 * and byte vectors.
 */
#include <gtest/gtest.h>

#include "mp4/avc_config.h"
#include "tests/mp4/test_bytes.h"

using mp4::AvcDecoderConfigurationRecord;
using mp4::ByteStreamToLengthPrefixed;
using mp4::FindParameterSets;
using mp4_test::Be;
using mp4_test::Hex;

namespace {

std::vector<uint8_t> V(const std::string& s) { return {s.begin(), s.end()}; }
std::string S(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// A 9-byte sequence parameter set. Its bytes 1 to 3 (0x42, 0xC0, 0x0D) reappear as profile,
// compatibility and level in the expected record.
const std::string kSps = Be().raw({0x67, 0x42, 0xC0, 0x0D, 0x96, 0x54, 0x0A, 0x0F, 0x88});
const std::string kPps = Be().raw({0x68, 0xCE, 0x38, 0x80});

// In the mixed case, the junk byte 0x55 before the first start code is dropped. The zero after
// 0x65 merges with the following 00 00 01 into a four-byte code, so that unit keeps length 1.
TEST(ByteStreamToLengthPrefixed, StartCodesBecomeLengths) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"four-byte codes", Be().u32(1).tag(kSps).u32(1).tag(kPps),
         Be().u32(9).tag(kSps).u32(4).tag(kPps)},
        {"three-byte codes", Be().u24(1).tag(kSps).u24(1).tag(kPps),
         Be().u32(9).tag(kSps).u32(4).tag(kPps)},
        {"mixed, leading junk and zeros", Be().raw({0x55, 0, 0, 0, 0}).u24(1).raw({0x06, 0x05}).u32(1).raw({0x65, 0})
                                              .u24(1).raw({0x41, 0x9A}),
         Be().u32(2).raw({0x06, 0x05}).u32(1).raw({0x65}).u32(2).raw({0x41, 0x9A})},
        {"no start code", Be().raw({1, 2, 3, 4, 5}), ""},
        {"empty units dropped", Be().u24(1).u24(1).u32(1).raw({0x09, 0x10}), Be().u32(2).raw({0x09, 0x10})},
        {"start code at the very end", Be().u32(1).raw({0x09}).u24(1), Be().u32(1).raw({0x09})},
        {"empty input", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(S(ByteStreamToLengthPrefixed(V(c.input)))), Hex(c.expected)) << c.name;
}

// Each unit takes 4 bytes of input and 5 of output, so 12000 bytes grow to 15000.
TEST(ByteStreamToLengthPrefixed, ManyTinyUnitsDoNotOverrunTheOutput) {
    // Three-byte start codes around one-byte units grow the data by a byte
    // each; far more than the 512 spare bytes a fixed buffer would hold.
    std::string input;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        input += Be().u24(1).u8(0x09).bytes;
        expected += Be().u32(1).u8(0x09).bytes;
    }
    EXPECT_EQ(S(ByteStreamToLengthPrefixed(V(input))), expected);
}

// The first 4-byte SPS is replaced by kSps, which comes later. The final unit claims 1000 bytes
// with only 2 left, so its 0x68 is never taken, and kPps stays.
TEST(FindParameterSets, TakesTheLastOfEachAndStopsAtABadLength) {
    std::string units = Be().u32(4).raw({0x67, 1, 2, 3}).u32(2).raw({0x06, 9}).u32(9).tag(kSps).u32(4).tag(kPps).bytes;
    std::vector<uint8_t> bytes = V(units + Be().u32(1000).raw({0x68, 0}).bytes);
    mp4::ParameterSets sets = FindParameterSets(bytes);
    EXPECT_EQ(Hex(std::string(sets.sps.begin(), sets.sps.end())), Hex(kSps));
    EXPECT_EQ(Hex(std::string(sets.pps.begin(), sets.pps.end())), Hex(kPps));
}

// Expected record: version 1, the SPS's three profile bytes, 0xFF for 4-byte lengths, 0xE1 for one
// SPS, then its 16-bit length and bytes. One PPS follows the same way.
TEST(AvcDecoderConfigurationRecord, BuiltFromTheEncoderHeader) {
    std::vector<uint8_t> record = AvcDecoderConfigurationRecord(V(Be().u32(1).tag(kSps).u32(1).tag(kPps)));
    EXPECT_EQ(Hex(S(record)),
              Hex(Be().raw({0x01, 0x42, 0xC0, 0x0D, 0xFF, 0xE1}).u16(9).tag(kSps).raw({0x01, 0x00, 0x04, 0x68, 0xCE,
                                                                                     0x38, 0x80})));
    // Already length-prefixed input gives the same record.
    EXPECT_EQ(AvcDecoderConfigurationRecord(V(Be().u32(9).tag(kSps).u32(4).tag(kPps))), record);
}

TEST(AvcDecoderConfigurationRecord, EmptyWhenNothingUsable) {
    struct Case {
        const char* name;
        std::string input;
    } cases[] = {
        {"six bytes", Be().u32(1).raw({0x67, 0x42})},
        {"no picture parameter set", Be().u32(1).tag(kSps).u32(1).raw({0x06, 0x05, 0x01})},
        {"no sequence parameter set", Be().u32(1).tag(kPps).u32(1).raw({0x06, 0x05, 0x01})},
        {"sequence parameter set too short", Be().u32(1).raw({0x67, 0x42}).u32(1).tag(kPps)},
        {"length beyond the end", Be().u32(0x7FFFFFF0).tag(kSps).tag(kPps)},
    };
    // Each case lacks a usable SPS or PPS, or declares a length that runs past the input; all must
    // give an empty record.
    for (const Case& c : cases) EXPECT_TRUE(AvcDecoderConfigurationRecord(V(c.input)).empty()) << c.name;
}

}  // namespace
