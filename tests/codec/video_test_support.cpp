/*
 * Test helpers that make input pictures, drive an encoder and decode what it wrote with
 * libavcodec. MakeClip and RedOverBlue produce YV12 or packed pictures. EncodeAll takes an encoder
 * through Open, an Encode for each picture, a drain and Close, and collects the results in an
 * EncodedStream. DecodeMpeg4 and DecodeH264 turn that stream's config and samples back into key
 * flags, a size and, if asked, YV12 copies, both through the shared Decode; DecodeH264 first
 * rewrites length-prefixed samples into byte-stream packets.
 */
#include "tests/codec/video_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "media/av_handles.h"

#include "tests/codec/picture_test_support.h"
#include "tests/support/test_support.h"

namespace codec_test {
namespace {

// Copies only the visible width of each row, dropping linesize padding, and writes V before U so
// the result is YV12; it reads planes 0 to 2, so the frame must be three-plane 4:2:0.
Bytes CopyPicture(const AVFrame& frame) {
    Bytes out;
    const int w = frame.width, h = frame.height;
    for (int y = 0; y < h; ++y)
        out.insert(out.end(), frame.data[0] + y * frame.linesize[0],
                   frame.data[0] + y * frame.linesize[0] + w);
    for (int plane : {2, 1})  // V, then U
        for (int y = 0; y < h / 2; ++y)
            out.insert(out.end(), frame.data[plane] + y * frame.linesize[plane],
                       frame.data[plane] + y * frame.linesize[plane] + w / 2);
    return out;
}

DecodedStream Decode(AVCodecID id, const Bytes& config, const std::vector<Bytes>& packets,
                     bool keepPictures) {
    DecodedStream result;
    const AVCodec* codec = avcodec_find_decoder(id);
    media::CodecContextPtr context(avcodec_alloc_context3(codec));
    media::FramePtr frame(av_frame_alloc());
    media::PacketPtr packet(av_packet_alloc());
    if (!codec || !context || !frame || !packet) {
        result.error = "no decoder";
        return result;
    }
    // libavcodec may read past the end of extra data, so the copy gets the zeroed padding it
    // requires.
    context->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context->extradata, config.data(), config.size());
    context->extradata_size = static_cast<int>(config.size());
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        result.error = "decoder refused to open";
        return result;
    }
    // Takes every frame the decoder has ready; width and height end up as those of the last frame.
    auto drain = [&]() {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            result.keyFrames.push_back(frame->key_frame != 0);
            if (keepPictures) result.pictures.push_back(CopyPicture(*frame));
            result.width = frame->width;
            result.height = frame->height;
            av_frame_unref(frame.get());
        }
    };
    for (const Bytes& bytes : packets) {
        if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) {
            result.error = "no memory";
            return result;
        }
        std::memcpy(packet->data, bytes.data(), bytes.size());
        if (avcodec_send_packet(context.get(), packet.get()) < 0) {
            result.error = "decoder refused a packet";
            av_packet_unref(packet.get());
            return result;
        }
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet signals the end of the stream, so this last drain also yields the frames the
    // decoder was still holding.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    result.profile = context->profile;
    result.level = context->level;
    return result;
}

}  // namespace

DecodedStream DecodeMpeg4(const Bytes& config, const std::vector<Bytes>& samples,
                          bool keepPictures) {
    return Decode(AV_CODEC_ID_MPEG4, config, samples, keepPictures);
}

DecodedStream DecodeH264(const Bytes& config, const std::vector<Bytes>& samples,
                         bool keepPictures) {
    std::vector<Bytes> packets;
    for (size_t index = 0; index < samples.size(); ++index) {
        const Bytes& sample = samples[index];
        Bytes packet;
        size_t at = 0;
        // Each unit is a 4-byte big-endian length followed by that many bytes; for example, 00 00
        // 01 2C announces a 300-byte unit.
        while (at + 4 <= sample.size()) {
            const size_t length = size_t(sample[at]) << 24 | size_t(sample[at + 1]) << 16 |
                                  size_t(sample[at + 2]) << 8 | size_t(sample[at + 3]);
            // A zero length, or one that runs past the sample, stops the scan early, and the check
            // after the loop then reports the sample.
            if (length == 0 || at + 4 + length > sample.size()) break;
            const int type = sample[at + 4] & 0x1F;
            // Types 7 and 8 are sequence and picture parameter sets, which belong only in config
            // and never in a sample.
            if (type == 7 || type == 8) {
                DecodedStream bad;
                bad.error = "parameter set in sample " + std::to_string(index);
                return bad;
            }
            // A 4-byte start code replaces each length, so the packet is in byte-stream form like
            // config.
            packet.insert(packet.end(), {0, 0, 0, 1});
            packet.insert(packet.end(), sample.begin() + long(at) + 4,
                          sample.begin() + long(at + 4 + length));
            at += 4 + length;
        }
        // Catches leftover bytes (fewer than 4, or whatever follows an early stop) and samples
        // that hold no unit at all.
        if (at != sample.size() || packet.empty()) {
            DecodedStream bad;
            bad.error = "unit lengths do not fill sample " + std::to_string(index);
            return bad;
        }
        packets.push_back(std::move(packet));
    }
    return Decode(AV_CODEC_ID_H264, config, packets, keepPictures);
}

std::vector<int> ByteStreamUnitTypes(const Bytes& stream) {
    std::vector<int> types;
    // Finds only 4-byte start codes, and only those with at least one byte after them; a 3-byte 00
    // 00 01 is not counted.
    for (size_t i = 0; i + 4 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 0 && stream[i + 3] == 1)
            types.push_back(stream[i + 4] & 0x1F);
    return types;
}

std::vector<Bytes> MakeClip(const std::filesystem::path& folder, int seconds,
                            const std::string& filter) {
    const std::filesystem::path file = folder / ("clip" + std::to_string(seconds) + ".yuv");
    std::vector<Bytes> pictures;
    if (!testing_support::MakeMedia({"-f", "lavfi", "-i",
                                     "testsrc2=s=320x240:r=25:d=" + std::to_string(seconds), "-vf",
                                     filter, "-pix_fmt", "yuv420p", "-f", "rawvideo"},
                                    file))
        return pictures;
    const std::string raw = testing_support::ReadFile(file);
    constexpr size_t kPicture = 320 * 240 * 3 / 2;
    // Splits the raw file into whole 320 x 240 4:2:0 pictures of 115200 bytes each; an incomplete
    // tail is dropped.
    for (size_t at = 0; at + kPicture <= raw.size(); at += kPicture)
        pictures.push_back(I420ToYv12(raw.substr(at, kPicture), 320, 240));
    std::filesystem::remove(file);
    return pictures;
}

size_t EncodedStream::TotalBytes() const {
    size_t total = 0;
    for (const Bytes& sample : samples) total += sample.size();
    return total;
}

settings::VideoJobParams Job320x240(int32_t kbps, int32_t threads) {
    settings::VideoJobParams p;
    p.bitrateKbps = kbps;
    p.useBitrate = true;
    p.width = 320;
    p.height = 240;
    p.frameRateNum = 25;
    p.frameRateDen = 1;
    p.inputFormat = media::PictureLayout::Yv12;
    p.encoderThreads = threads;
    return p;
}

EncodedStream EncodeAll(codec::VideoEncoder& encoder, const settings::VideoJobParams& params,
                        const std::vector<Bytes>& pictures) {
    EncodedStream stream;
    if (!encoder.Open(params).ok()) {
        stream.failures = -1;
        encoder.Close();
        return stream;
    }
    // Four bytes of output room per pixel, 307200 bytes for 320 x 240, serve as the buffer for
    // every frame.
    Bytes out(static_cast<size_t>(params.width) * params.height * 4);
    bool first = true;
    const auto encode = [&](const uint8_t* picture, size_t pictureBytes) {
        bool key = false;
        const int32_t bytes = encoder.Encode(picture, pictureBytes, out.data(), out.size(), &key);
        // The decoder config is taken once, right after the first Encode call whatever that call
        // returned, and kept only when its length is positive.
        if (first) {
            const uint8_t* config = nullptr;
            const int32_t length = encoder.GetDecoderConfig(&config);
            if (length > 0) stream.config.assign(config, config + length);
            first = false;
        }
        if (bytes < 0) ++stream.failures;
        // Zero means no bytes came out of this call; only positive counts become samples, each
        // with its key flag.
        if (bytes <= 0) return bytes;
        stream.samples.emplace_back(out.begin(), out.begin() + bytes);
        stream.keyFrames.push_back(key);
        return bytes;
    };
    for (const Bytes& picture : pictures) encode(picture.data(), picture.size());
    // Null input asks the encoder for the frames it still holds; draining stops at the first call
    // that gives no bytes, and a negative return there also counts as a failure.
    while (encode(nullptr, 0) > 0) {
    }
    encoder.Close();
    return stream;
}

Bytes RedOverBlue(media::PictureLayout format, int32_t width, int32_t height) {
    const size_t area = static_cast<size_t>(width) * height;
    if (format == kYv12) {
        Bytes p(area * 3 / 2);
        // Here half is half the luma area, so it covers the upper rows of Y; quarter is the size
        // of one chroma plane, and the upper rows of that plane are its first quarter / 2 bytes.
        const size_t half = area / 2, quarter = area / 4;
        std::memset(p.data(), 81, half);
        std::memset(p.data() + half, 40, half);
        std::memset(p.data() + area, 239, quarter / 2);                 // V, upper half
        std::memset(p.data() + area + quarter / 2, 110, quarter / 2);  // V, lower half
        std::memset(p.data() + area + quarter, 90, quarter / 2);       // U, upper half
        std::memset(p.data() + area + quarter + quarter / 2, 239, quarter / 2);
        return p;
    }
    // Y0 U Y1 V for YUY2; B, G, R (X) for RGB.
    const Bytes red = format == kYuy2 ? Bytes{81, 90, 81, 239} : Bytes{0, 0, 255, 0};
    const Bytes blue = format == kYuy2 ? Bytes{40, 239, 40, 110} : Bytes{255, 0, 0, 0};
    const auto bytesPerPixel = static_cast<size_t>(media::PixelBytes(format));
    // A YUY2 unit covers two pixels, so its four bytes are written at once; an RGB unit is one
    // pixel, taking the first 3 or 4 bytes of the colour.
    const size_t unit = format == kYuy2 ? 4 : bytesPerPixel;
    Bytes p(area * bytesPerPixel);
    for (size_t at = 0; at < p.size(); at += unit) {
        const Bytes& colour = at < p.size() / 2 ? red : blue;
        std::memcpy(p.data() + at, colour.data(), unit);
    }
    return p;
}

void ExpectRedOverBlue(const Bytes& yv12, int tolerance) {
    // Samples one point in the middle of each half, at luma (160, 60) and (160, 180) and at the
    // chroma points that cover them, well away from the edge at row 120.
    const Yv12View view{yv12.data(), 320, 240};
    EXPECT_NEAR(view.Y(160, 60), 81, tolerance);
    EXPECT_NEAR(view.U(80, 30), 90, tolerance);
    EXPECT_NEAR(view.V(80, 30), 239, tolerance);
    EXPECT_NEAR(view.Y(160, 180), 40, tolerance);
    EXPECT_NEAR(view.U(80, 90), 239, tolerance);
    EXPECT_NEAR(view.V(80, 90), 110, tolerance);
}

}  // namespace codec_test
