/*
 * Collects big-endian integers, four-character tags and raw bytes in a fixed-size buffer and hands
 * them to the OutputFile as whole blocks. Tell and Seek flush first, so a reported position always
 * matches the bytes already written. BeginBox and FinishBox pair up to back-patch a box's 32-bit
 * size once its contents are out. A failed write or seek is kept in error_ as the first negative
 * result, and later calls go on writing.
 */
#include "mp4/output_stream.h"

#include <algorithm>
#include <cstring>

namespace mp4 {

Mp4OutputStream::Mp4OutputStream(std::unique_ptr<OutputFile> file, int32_t bufferSize)
    : buffer_(static_cast<size_t>(std::max(bufferSize, 16))), file_(std::move(file)) {}

void Mp4OutputStream::PutBe16(uint32_t value) {
    PutByte(value >> 8);
    PutByte(value);
}

void Mp4OutputStream::PutBe32(uint32_t value) {
    PutByte(value >> 24);
    PutByte(value >> 16);
    PutByte(value >> 8);
    PutByte(value);
}

void Mp4OutputStream::PutBe64(uint64_t value) {
    PutBe32(static_cast<uint32_t>(value >> 32));
    PutBe32(static_cast<uint32_t>(value));
}

void Mp4OutputStream::PutTag(const char* tag) {
    while (*tag != '\0') PutByte(static_cast<uint8_t>(*tag++));
}

void Mp4OutputStream::PutBytes(const uint8_t* data, int64_t length) {
    while (length > 0) {
        size_t room = buffer_.size() - fill_;
        // Only when nothing is buffered, so bytes already held keep their place ahead of this
        // block.
        if (fill_ == 0 && static_cast<uint64_t>(length) >= buffer_.size()) {
            // A whole buffer's worth: the same block the buffer would have
            // written, without copying it first.
            Fail(file_->Write(data, buffer_.size()));
            data += buffer_.size();
            length -= static_cast<int64_t>(buffer_.size());
            continue;
        }
        size_t piece = static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(room)));
        std::memcpy(buffer_.data() + fill_, data, piece);
        fill_ += piece;
        data += piece;
        length -= static_cast<int64_t>(piece);
        if (fill_ == buffer_.size()) Flush();
    }
}

void Mp4OutputStream::Flush() {
    if (fill_ == 0) return;
    Fail(file_->Write(buffer_.data(), fill_));
    // Emptied even when the write failed, so those bytes are not retried.
    fill_ = 0;
}

int64_t Mp4OutputStream::Tell() {
    Flush();
    return file_->Tell();
}

void Mp4OutputStream::Seek(int64_t position) {
    Flush();
    Fail(file_->Seek(position));
}

int64_t Mp4OutputStream::FinishBox(int64_t start) {
    int64_t end = Tell();
    Seek(start);
    // The size counts the 8-byte header too: a box begun at 100 whose contents end at 140 gets 40.
    PutBe32(static_cast<uint32_t>(end - start));
    Flush();
    Seek(end);
    return end - start;
}

int64_t BeginBox(Mp4OutputStream& out, const char* type) {
    int64_t start = out.Tell();
    out.PutBe32(0);
    out.PutTag(type);
    return start;
}

}  // namespace mp4
