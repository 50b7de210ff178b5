// A block of bytes that reads as zeros from the start. A large block comes
// from the system as untouched pages, which take memory only once written,
// so a buffer sized for the largest case (two seconds of sound, a
// worst-case encoded picture) costs only what is used of it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace engine {

class ByteBuffer {
public:
    // Replaces the block with `bytes` zero bytes; false when out of memory
    // (the buffer is then empty).
    bool Assign(size_t bytes) {
        data_.reset();
        size_ = 0;
        data_.reset(static_cast<uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1)));
        if (!data_) return false;
        size_ = bytes;
        return true;
    }

    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return data_.get()[i]; }

private:
    struct Free {
        void operator()(uint8_t* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data_;
    size_t size_ = 0;
};

}  // namespace engine
