// Real streams through the writer: clips made by the ffmpeg tool are read
// packet by packet with libavformat, rewritten in both layouts, and the
// results checked with ffprobe, a full decode and a packet-by-packet
// comparison.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/av_handles.h"
#include "mp4/writer.h"
#include "tests/mp4/box_dump.h"
#include "tests/support/test_support.h"

using mp4::Mp4Layout;
using mp4::Mp4VideoCodec;

namespace {

// One demuxed packet; `key` comes from AV_PKT_FLAG_KEY.
struct Packet {
    bool video = false;
    bool key = false;
    std::string bytes;
};

// Stream parameters and packets of one input file, filled by ReadClip and compared against the
// rewritten file.
struct Clip {
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    AVRational frameRate{0, 1};
    std::string videoConfig;  // extradata as stored in the container
    int sampleRate = 0;
    int channels = 0;
    std::string audioConfig;
    std::vector<Packet> packets;  // file order

    // Number of video packets when `video` is true, audio packets otherwise.
    size_t Count(bool video) const {
        size_t n = 0;
        for (const Packet& p : packets) n += p.video == video ? 1 : 0;
        return n;
    }
};

// Reads every packet of the first video and the first audio stream.
bool ReadClip(const std::filesystem::path& path, Clip& clip) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
    media::FormatContextPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return false;
    // A negative index means no such stream. It never matches a packet's stream_index, so those
    // packets are skipped and the stream's fields keep their defaults.
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream* s = input->streams[video];
        clip.videoCodec = s->codecpar->codec_id;
        clip.width = s->codecpar->width;
        clip.height = s->codecpar->height;
        clip.frameRate = s->avg_frame_rate;
        clip.videoConfig.assign(reinterpret_cast<const char*>(s->codecpar->extradata),
                                static_cast<size_t>(s->codecpar->extradata_size));
    }
    if (audio >= 0) {
        const AVStream* s = input->streams[audio];
        clip.sampleRate = s->codecpar->sample_rate;
        clip.channels = s->codecpar->ch_layout.nb_channels;
        clip.audioConfig.assign(reinterpret_cast<const char*>(s->codecpar->extradata),
                                static_cast<size_t>(s->codecpar->extradata_size));
    }
    // One packet is reused for every read. It is unreferenced after each read so the next read
    // starts empty.
    media::PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video || packet->stream_index == audio) {
            Packet p;
            p.video = packet->stream_index == video;
            p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            p.bytes.assign(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
            clip.packets.push_back(std::move(p));
        }
        av_packet_unref(packet.get());
    }
    return true;
}

// The parameter sets of an "avcC" record in byte-stream form, as an H.264
// encoder hands them out.
std::string ByteStreamParameterSets(const std::string& record) {
    std::string out;
    // Skips the five fixed header bytes. Byte 5 holds the SPS count in its low 5 bits (0xE1 gives
    // 1); the PPS count after the SPS entries is a full byte.
    size_t at = 5;
    for (int kind = 0; kind < 2 && at < record.size(); ++kind) {
        const int count = static_cast<uint8_t>(record[at++]) & (kind == 0 ? 0x1F : 0xFF);
        for (int i = 0; i < count && at + 2 <= record.size(); ++i) {
            // Each set has a 2-byte big-endian length. For example, 01 42 C0 0D FF E1 00 09
            // <9-byte SPS> 01 00 04 68 CE 38 80 becomes 00 00 00 01 <SPS> 00 00 00 01 68 CE 38 80.
            const size_t length = (size_t{static_cast<uint8_t>(record[at])} << 8) | static_cast<uint8_t>(record[at + 1]);
            at += 2;
            out += std::string("\0\0\0\1", 4) + record.substr(at, length);
            at += length;
        }
    }
    return out;
}

// Rewrites the clip through the writer as the conversion worker does.
void Rewrite(const Clip& clip, Mp4Layout layout, const std::filesystem::path& out, bool withAudio = true) {
    mp4::Mp4Writer writer;
    // An ASSERT here only returns from Rewrite, so callers check HasFatalFailure afterwards.
    ASSERT_TRUE(writer.Open(layout, mp4::OpenOutputFile(out)).ok());
    const bool h264 = clip.videoCodec == AV_CODEC_ID_H264;
    // The frame rate is passed denominator first.
    const int32_t video = writer.AddVideoTrack(h264 ? Mp4VideoCodec::H264 : Mp4VideoCodec::Mpeg4Part2, 768,
                                               clip.width, clip.height, clip.frameRate.den, clip.frameRate.num).value;
    // -1 when the track is left out; it is then never used.
    const int32_t audio = withAudio ? writer.AddAudioTrack(128, clip.sampleRate, clip.channels, 1024).value : -1;
    if (withAudio) {
        // The audio configuration goes in before the header. Video gets its configuration only at
        // the first video packet: H.264 as start-code parameter sets, MPEG-4 as the raw extradata.
        ASSERT_TRUE(writer.SetDecoderConfig(audio, reinterpret_cast<const uint8_t*>(clip.audioConfig.data()),
                                            static_cast<int32_t>(clip.audioConfig.size()))
                        .ok());
    }
    ASSERT_TRUE(writer.WriteHeader().ok());
    bool configured = false;
    for (const Packet& p : clip.packets) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(p.bytes.data());
        const auto size = static_cast<int32_t>(p.bytes.size());
        if (p.video) {
            if (!configured) {
                const std::string config = h264 ? ByteStreamParameterSets(clip.videoConfig) : clip.videoConfig;
                writer.SetDecoderConfig(video, reinterpret_cast<const uint8_t*>(config.data()),
                                        static_cast<int32_t>(config.size()));
                configured = true;
            }
            ASSERT_TRUE(writer.WriteVideoFrame(bytes, size, video, p.key ? 1 : 0).ok());
        } else if (withAudio) {
            mp4::Mp4Packet packet;
            packet.data = bytes;
            packet.size = size;
            packet.trackIndex = audio;
            // Every audio packet is written as a key sample, which is why only video key flags are
            // compared later.
            packet.key = true;
            ASSERT_TRUE(writer.WriteSample(packet).ok());
        }
    }
    ASSERT_TRUE(writer.Finish().ok());
    writer.Close();
}

// videoArgs[0] is the frame rate; the rest are encoder options appended to the ffmpeg command.
// codecName is the name ffprobe reports for the video stream.
struct ClipCase {
    const char* name;
    std::vector<std::string> videoArgs;
    const char* codecName;

    // Lets gtest print a case by its name alone.
    friend void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }
};

class RealStream : public ::testing::TestWithParam<ClipCase> {};

TEST_P(RealStream, RewrittenClipPlaysInBothLayouts) {
    const ClipCase& c = GetParam();
    testing_support::TempDir dir;
    const auto source = dir / "source.mp4";
    // 1.5 seconds of 160x120 test pattern and a 440 Hz sine at 48 kHz, with a key frame every 12
    // pictures.
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=160x120:duration=1.5:rate=" + c.videoArgs[0],
                                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1.5",
                                     "-ac", "2", "-pix_fmt", "yuv420p", "-g", "12"};
    args.insert(args.end(), c.videoArgs.begin() + 1, c.videoArgs.end());
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k"});
    ASSERT_TRUE(testing_support::MakeMedia(args, source));
    Clip clip;
    ASSERT_TRUE(ReadClip(source, clip));
    // At 30000/1001 fps, 1.5 s gives about 45 pictures, and at 25 fps about 37. At 1024 samples
    // per AAC frame, 48000 Hz gives about 70 audio packets.
    ASSERT_GT(clip.Count(true), 30u);
    ASSERT_GT(clip.Count(false), 60u);

    for (Mp4Layout layout : {Mp4Layout::Ipod, Mp4Layout::Psp}) {
        SCOPED_TRACE(layout == Mp4Layout::Ipod ? "iPod layout" : "PSP layout");
        const auto out = dir / (layout == Mp4Layout::Ipod ? "ipod.mp4" : "psp.mp4");
        Rewrite(clip, layout, out);
        // Rewrite's ASSERTs end only Rewrite; this stops the test too.
        if (HasFatalFailure()) return;

        std::string probe;
        // ffprobe prints one "codec,frames" line per stream, video first, counting frames by
        // decoding.
        ASSERT_EQ(testing_support::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                               "stream=codec_name,nb_read_frames", "-of", "csv=p=0", out.string()},
                                              &probe), 0) << probe;
        std::ostringstream expected;
        expected << c.codecName << "," << clip.Count(true) << "\naac," << clip.Count(false) << "\n";
        // substr keeps a failure message short if ffprobe prints much more.
        EXPECT_EQ(probe.substr(0, 400), expected.str());

        std::string decode;
        // A full decode to the null muxer; with -v error, any output means a decode error.
        EXPECT_EQ(testing_support::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", out.string(), "-f", "null", "-"},
                                              &decode), 0);
        EXPECT_TRUE(decode.empty()) << decode.substr(0, 400);

        // Every packet comes back unchanged and in its track's order.
        Clip back;
        ASSERT_TRUE(ReadClip(out, back));
        for (bool video : {true, false}) {
            std::vector<const Packet*> a, b;
            for (const Packet& p : clip.packets) if (p.video == video) a.push_back(&p);
            for (const Packet& p : back.packets) if (p.video == video) b.push_back(&p);
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                // Compared with == so that a failure names the packet index instead of printing
                // both packets.
                ASSERT_TRUE(a[i]->bytes == b[i]->bytes) << (video ? "video" : "audio") << " packet " << i << " differs";
                if (video) {
                    ASSERT_EQ(a[i]->key, b[i]->key) << i;
                }
            }
        }
        EXPECT_EQ(back.width, clip.width);
        EXPECT_EQ(back.height, clip.height);

        const auto boxes = mp4_test::ListBoxes(testing_support::ReadFile(out));
        // The "uuid:PROF" box appears only in the PSP layout.
        EXPECT_EQ(mp4_test::CountBoxes(boxes, "uuid:PROF"), layout == Mp4Layout::Psp ? 1 : 0);
        EXPECT_EQ(mp4_test::CountBoxes(boxes, "moov/trak"), 2);
        // "!bad" marks where ListBoxes stopped parsing, so none means the whole tree parsed.
        EXPECT_EQ(mp4_test::CountBoxes(boxes, "!bad"), 0);
    }

    // Pictures only (the iPod build converts files without sound).
    const auto videoOnly = dir / "video-only.mp4";
    // Same clip with audio left out; only one ffprobe line is expected.
    Rewrite(clip, Mp4Layout::Ipod, videoOnly, false);
    if (HasFatalFailure()) return;
    std::string probe;
    ASSERT_EQ(testing_support::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                           "stream=codec_name,nb_read_frames", "-of", "csv=p=0", videoOnly.string()},
                                          &probe), 0) << probe;
    EXPECT_EQ(probe.substr(0, 400), std::string(c.codecName) + "," + std::to_string(clip.Count(true)) + "\n");
}

// Test names come from ClipCase::name. For H.264, -bf 0 turns off B-frames.
INSTANTIATE_TEST_SUITE_P(
    Clips, RealStream,
    ::testing::Values(ClipCase{"H264", {"30000/1001", "-c:v", "libx264", "-bf", "0", "-b:v", "300k"}, "h264"},
                      ClipCase{"Mpeg4", {"25", "-c:v", "mpeg4", "-b:v", "300k"}, "mpeg4"}),
    [](const ::testing::TestParamInfo<ClipCase>& clip) { return std::string(clip.param.name); });

}  // namespace
