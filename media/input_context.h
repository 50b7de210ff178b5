// An opened input for FFmpeg's demuxers: a file by its path, or one title
// of a disc read through its byte stream as one MPEG program stream. For a
// title, the opened input also carries what the disc's tables say: the
// title's length, the pictures' shape, the subpictures' palette, and its
// packets' times made continuous where a cell starts its clock again.
// Headers only.
//
// Use: Open (with a context prepared with its interrupt callback, or none),
// avformat_find_stream_info, ApplyTitleFacts, then for every packet read
// FixTimes. One thread at a time.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "media/av_handles.h"
#include "media/disc_title.h"
#include "media/ticks.h"

namespace media {

class InputContext {
public:
    InputContext() = default;
    InputContext(const InputContext&) = delete;
    InputContext& operator=(const InputContext&) = delete;

    // Opens `path`, or `title` when there is one; `prepared` (taken over,
    // may be null) is a context allocated by the caller. An FFmpeg error
    // (AVERROR) when it cannot be opened; for a title that cannot be read
    // titleFailure() then tells why.
    int Open(const std::string& path, std::shared_ptr<const DiscTitle> title, AVFormatContext* prepared = nullptr) {
        AVFormatContext* raw = prepared != nullptr ? prepared : avformat_alloc_context();
        if (raw == nullptr) return AVERROR(ENOMEM);
        const AVInputFormat* format = nullptr;
        title_ = std::move(title);
        if (title_) {
            ResultOr<std::unique_ptr<ByteStream>> opened =
                title_->open ? title_->open() : ResultOr<std::unique_ptr<ByteStream>>{Result::Failure(EIO, {}), {}};
            if (!opened.ok()) {
                titleFailure_ = opened.result;
                avformat_free_context(raw);
                return AVERROR(opened.result.error);
            }
            bytes_ = std::move(opened.value);
            constexpr int kBufferSize = 64 * 1024;
            auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
            if (buffer != nullptr) io_.reset(avio_alloc_context(buffer, kBufferSize, 0, bytes_.get(), &Read, nullptr, &Seek));
            if (!io_) {
                av_free(buffer);
                avformat_free_context(raw);
                return AVERROR(ENOMEM);
            }
            raw->pb = io_.get();
            format = av_find_input_format("mpeg");
        }
        if (const int error = avformat_open_input(&raw, title_ ? "" : path.c_str(), format, nullptr); error < 0)
            return error;  // raw is freed
        input_.reset(raw);
        return 0;
    }

    AVFormatContext* get() const { return input_.get(); }
    AVFormatContext* operator->() const { return input_.get(); }
    AVFormatContext& operator*() const { return *input_; }
    explicit operator bool() const { return input_ != nullptr; }
    const DiscTitle* title() const { return title_.get(); }
    const Result& titleFailure() const { return titleFailure_; }

    // After the stream information is found: the title's length, shape and
    // palette replace what the packets told of them.
    void ApplyTitleFacts() {
        if (!title_ || !input_) return;
        if (title_->duration > 0) input_->duration = av_rescale_q(title_->duration, kTickBase, AV_TIME_BASE_Q);
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            AVCodecParameters& codec = *input_->streams[i]->codecpar;
            if (codec.codec_type == AVMEDIA_TYPE_VIDEO && title_->aspectWidth > 0 && codec.width > 0 && codec.height > 0) {
                AVRational pixel{};
                av_reduce(&pixel.num, &pixel.den, int64_t{title_->aspectWidth} * codec.height,
                          int64_t{title_->aspectHeight} * codec.width, 1 << 16);
                codec.sample_aspect_ratio = pixel;
                input_->streams[i]->sample_aspect_ratio = pixel;
            }
            if (codec.codec_id == AV_CODEC_ID_DVD_SUBTITLE && title_->palette.size() == 16) SetPalette(codec);
        }
    }

    // Makes a packet's times continuous over the title: each cell's clock
    // moved to where the cell starts in the title, counted from the first
    // cell's clock. A packet's cell is the one its bytes are in when the
    // demuxer tells where they were (a parsed packet often has no place),
    // else the cell of its stream's last packet or the next one whose
    // clock holds its time.
    void FixTimes(AVPacket& packet) const {
        if (!title_ || title_->cells.empty() || !input_ || packet.stream_index < 0 ||
            static_cast<unsigned>(packet.stream_index) >= input_->nb_streams)
            return;
        const AVStream& stream = *input_->streams[packet.stream_index];
        const int64_t stated = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
        const int64_t clock = stated == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(stated, stream.time_base, {1, 90000});
        if (streamCells_.size() < input_->nb_streams) streamCells_.resize(input_->nb_streams, 0);
        size_t& cell = streamCells_[static_cast<size_t>(packet.stream_index)];
        const std::vector<TitleCell>& cells = title_->cells;
        if (packet.pos >= 0) {
            size_t at = 0;
            while (at + 1 < cells.size() && packet.pos >= cells[at + 1].firstByte) ++at;
            if (clock == AV_NOPTS_VALUE || Holds(at, clock)) cell = at;
        }
        if (clock != AV_NOPTS_VALUE && !Holds(cell, clock)) {
            for (size_t next = cell + 1; next < cells.size(); ++next)
                if (Holds(next, clock)) {
                    cell = next;
                    break;
                }
        }
        const int64_t shift = cells[cell].titleStart - cells[cell].clockStart + cells.front().clockStart;
        if (shift == 0) return;
        const int64_t moved = av_rescale_q(shift, {1, 90000}, stream.time_base);
        if (packet.pts != AV_NOPTS_VALUE) packet.pts += moved;
        if (packet.dts != AV_NOPTS_VALUE) packet.dts += moved;
    }

    // Goes to the place `ticks` into a title (from its start), by bytes.
    int SeekTitleTo(int64_t ticks) const {
        if (!title_ || title_->cells.empty()) return AVERROR(EINVAL);
        const int64_t clock = av_rescale_q(ticks, kTickBase, {1, 90000});
        const std::vector<TitleCell>& cells = title_->cells;
        size_t cell = 0;
        while (cell + 1 < cells.size() && clock >= cells[cell + 1].titleStart) ++cell;
        const int64_t cellEnd = cell + 1 < cells.size() ? cells[cell + 1].titleStart
                                                        : av_rescale_q(title_->duration, kTickBase, {1, 90000});
        const int64_t length = std::max<int64_t>(1, cellEnd - cells[cell].titleStart);
        const double into = std::clamp(static_cast<double>(clock - cells[cell].titleStart) / static_cast<double>(length), 0.0, 1.0);
        int64_t position = cells[cell].firstByte +
                           static_cast<int64_t>(into * static_cast<double>(cells[cell].endByte - cells[cell].firstByte));
        position -= position % 2048;
        return avformat_seek_file(input_.get(), -1, INT64_MIN, position, position, AVSEEK_FLAG_BYTE);
    }

private:
    struct IoDeleter {
        void operator()(AVIOContext* p) const {
            av_freep(&p->buffer);
            avio_context_free(&p);
        }
    };

    static int Read(void* opaque, uint8_t* into, int size) {
        const int64_t got = static_cast<ByteStream*>(opaque)->Read(into, size);
        if (got < 0) return AVERROR(EIO);
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* bytes = static_cast<ByteStream*>(opaque);
        if ((whence & AVSEEK_SIZE) != 0) return bytes->size();
        if ((whence & ~AVSEEK_FORCE) != SEEK_SET) return -1;
        return bytes->Seek(offset) ? offset : -1;
    }

    // Whether a cell's clock holds `clock` (90 kHz), give or take a second:
    // a cell's sound may start a little before its first picture.
    bool Holds(size_t cell, int64_t clock) const {
        constexpr int64_t kSlack = 90000;
        const std::vector<TitleCell>& cells = title_->cells;
        const int64_t end = cell + 1 < cells.size() ? cells[cell + 1].titleStart
                                                    : av_rescale_q(title_->duration, kTickBase, {1, 90000});
        const int64_t length = end - cells[cell].titleStart;
        return clock >= cells[cell].clockStart - kSlack && clock < cells[cell].clockStart + length + kSlack;
    }

    // The decoder reads a DVD subpicture palette from the text VobSub
    // index files hold.
    void SetPalette(AVCodecParameters& codec) const {
        std::string text = "palette:";
        for (size_t i = 0; i < title_->palette.size(); ++i) {
            char colour[10];
            std::snprintf(colour, sizeof colour, "%s %06x", i == 0 ? "" : ",", title_->palette[i] & 0xffffffu);
            text += colour;
        }
        text += "\n";
        av_freep(&codec.extradata);
        codec.extradata_size = 0;
        codec.extradata = static_cast<uint8_t*>(av_mallocz(text.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (codec.extradata == nullptr) return;
        std::copy(text.begin(), text.end(), codec.extradata);
        codec.extradata_size = static_cast<int>(text.size());
    }

    std::shared_ptr<const DiscTitle> title_;
    Result titleFailure_;
    std::unique_ptr<ByteStream> bytes_;
    std::unique_ptr<AVIOContext, IoDeleter> io_;
    FormatContextPtr input_;
    mutable std::vector<size_t> streamCells_;  // each stream's cell of its last packet
};

}  // namespace media
