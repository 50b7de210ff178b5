// Small helpers for building and reading expected big-endian bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace mp4_test {

// Be builds expected bytes by chaining appends. Each uN call writes the low N bytes of v, most
// significant first, so u16(0x10203) appends 02 03 and the higher bits are lost.
struct Be {
    std::string bytes;

    Be& u8(uint64_t v) { return put(v, 1); }
    Be& u16(uint64_t v) { return put(v, 2); }
    Be& u24(uint64_t v) { return put(v, 3); }
    Be& u32(uint64_t v) { return put(v, 4); }
    Be& u64(uint64_t v) { return put(v, 8); }
    Be& tag(const std::string& t) {
        bytes += t;
        return *this;
    }
    Be& raw(std::initializer_list<int> list) {
        for (int b : list) bytes += static_cast<char>(b);
        return *this;
    }
    Be& put(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // This conversion lets a Be chain be passed wherever a const std::string& is expected, as in
    // Hex(Be().u32(8)).
    operator const std::string&() const { return bytes; }
};

// Reads count bytes from `at` as one big-endian unsigned value. bytes.at throws std::out_of_range
// if the range runs past the end.
inline uint64_t ReadBe(const std::string& bytes, size_t at, int count) {
    uint64_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | static_cast<uint8_t>(bytes.at(at + static_cast<size_t>(i)));
    return v;
}

// Gives upper-case byte pairs separated by single spaces, so "\x01\xAB" becomes "01 AB" and empty
// input gives an empty string.
inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace mp4_test
