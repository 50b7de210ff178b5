// Damaged, odd and hostile inputs through the command-line program: each one
// ends in time without a crash, as "Completed" with a cleanly decodable
// output or as "Failed", and its bytes stay as they were.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

#include "tests/cli/media_probe.h"
#include "tests/cli/result_lines.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Longer than any of these conversions takes, even under the sanitizers: a
// program still running then is taken as hung.
constexpr std::chrono::seconds kHangGuard{90};

using Maker = std::function<bool(const fs::path& file, const fs::path& scratch)>;

Maker Bytes(std::function<std::string()> bytes) {
    return [bytes](const fs::path& file, const fs::path&) {
        WriteFile(file, bytes());
        return true;
    };
}

Maker Media(std::vector<std::string> args) {
    return [args](const fs::path& file, const fs::path&) { return MakeMedia(args, file); };
}

// Media made with the ffmpeg tool, then shortened by `edit` (which returns
// the length to keep, given the file's bytes).
Maker CutMedia(std::vector<std::string> args, std::function<size_t(const std::string&)> keep) {
    return [args, keep](const fs::path& file, const fs::path&) {
        if (!MakeMedia(args, file)) return false;
        const std::string bytes = ReadFile(file);
        fs::resize_file(file, keep(bytes));
        return true;
    };
}

// Two pieces of MPEG transport stream one after the other, as a recorder
// that restarted its clock leaves them: the second piece's times start over.
Maker JoinedStreams(std::string firstOffset, std::string secondOffset) {
    return [=](const fs::path& file, const fs::path& scratch) {
        std::string joined;
        for (const std::string& offset : {firstOffset, secondOffset}) {
            const fs::path piece = scratch / ("piece" + offset + ".ts");
            if (!MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "mpeg2video", "-c:a", "mp2",
                            "-output_ts_offset", offset, "-f", "mpegts"},
                           piece))
                return false;
            joined += ReadFile(piece);
        }
        WriteFile(file, joined);
        return true;
    };
}

// A transport stream whose picture packets `from` to `to` carry no time
// stamps: their PES headers keep their length but lose the flags that say
// a time follows.
Maker StreamWithUntimedPictures(int from, int to) {
    return [=](const fs::path& file, const fs::path&) {
        if (!MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "mpeg2video", "-c:a", "mp2",
                        "-f", "mpegts"},
                       file))
            return false;
        std::string bytes = ReadFile(file);
        int picture = 0;
        int stripped = 0;
        for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
            auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
            if (byte(0) != 0x47 || (byte(1) & 0x40) == 0) continue;  // no payload start
            size_t payload = 4;
            if (byte(3) & 0x20) payload += 1 + byte(4);               // adaptation field
            if (payload + 9 > 188) continue;
            if (byte(payload) != 0 || byte(payload + 1) != 0 || byte(payload + 2) != 1 ||
                (byte(payload + 3) & 0xF0) != 0xE0)
                continue;  // not a picture PES header
            if (picture >= from && picture <= to) {
                bytes[at + payload + 7] = static_cast<char>(byte(payload + 7) & 0x3F);
                ++stripped;
            }
            ++picture;
        }
        WriteFile(file, bytes);
        EXPECT_EQ(stripped, to - from + 1);
        return stripped == to - from + 1;
    };
}

// A Matroska file whose middle cluster claims to start 65 s in (the
// largest two-byte cluster time), far past the file's 2 s.
Maker MkvWithDamagedClusterTime() {
    return [](const fs::path& file, const fs::path&) {
        if (!MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                        "sine=duration=2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-cluster_time_limit", "500"},
                       file))
            return false;
        std::string bytes = ReadFile(file);
        const std::string cluster = "\x1F\x43\xB6\x75";
        std::vector<size_t> clusters;
        for (size_t at = bytes.find(cluster); at != std::string::npos; at = bytes.find(cluster, at + 1))
            clusters.push_back(at);
        if (clusters.size() < 3) return false;
        const size_t middle = clusters[clusters.size() / 2];
        // The cluster's time: element 0xE7 with a two-byte value.
        const size_t time = bytes.find("\xE7\x82", middle + 4);
        EXPECT_LT(time, middle + 16);
        if (time >= middle + 16) return false;
        bytes[time + 2] = '\xFF';
        bytes[time + 3] = '\xFF';
        WriteFile(file, bytes);
        return true;
    };
}

size_t Half(const std::string& bytes) { return bytes.size() / 2; }

// Up to the start of the AVI's media data: the headers alone.
size_t UpToMediaData(const std::string& bytes) {
    const size_t movi = bytes.find("movi");
    return movi == std::string::npos ? 0 : movi + 4;
}

// An MP4 written with its index at the end, cut off before the index.
size_t BeforeIndex(const std::string& bytes) {
    const size_t moov = bytes.rfind("moov");
    return moov == std::string::npos || moov < 4 ? bytes.size() / 2 : moov - 4;
}

std::string NoiseBytes() {
    std::mt19937 random(20261213);
    std::string bytes(64 * 1024, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string TextBytes() {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "This is a shopping list, not a film. Line " + std::to_string(i) + "\n";
    return text;
}

const std::vector<std::string> kPictures = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1"};
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct HostileCase {
    const char* name;
    const char* file;        // the input's name: its extension is part of the case
    Maker make;
    const char* program;     // "pelicast" or "gannetcast"
    std::vector<std::string> options;
    const char* expected;    // "Completed" or "Failed"
    double longestOutput = 0;  // seconds the output may last at most; 0: not looked at
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

const std::vector<HostileCase>& Cases() {
    static const std::vector<HostileCase> cases = {
        {"ZeroBytes", "empty.mp4", Bytes([] { return std::string(); }), "pelicast", {}, "Failed"},
        {"RandomBytes", "noise.avi", Bytes(NoiseBytes), "pelicast", {}, "Failed"},
        {"TextNamedMkv", "list.mkv", Bytes(TextBytes), "pelicast", {}, "Failed"},
        {"Mp4CutBeforeItsIndex", "cut.mp4",
         CutMedia(With(kPictures, {"-f", "lavfi", "-i", "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac"}),
                  BeforeIndex),
         "pelicast", {}, "Failed"},
        {"MkvCutInHalf", "half.mkv",
         CutMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                   "sine=duration=2", "-c:v", "mpeg4", "-c:a", "pcm_s16le"},
                  Half),
         "pelicast", {"--passes", "2"}, "Completed"},
        {"AviHeadersOnly", "headers.avi",
         CutMedia(With(kPictures, {"-f", "lavfi", "-i", "sine=duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le"}),
                  UpToMediaData),
         "pelicast", {}, "Failed"},
        {"OnePixelPicture", "dot.mkv",
         Media({"-f", "lavfi", "-i", "testsrc=size=1x1:rate=25:duration=1", "-f", "lavfi", "-i",
                "sine=duration=1", "-c:v", "ffv1", "-c:a", "pcm_s16le"}),
         "pelicast", {}, "Completed"},
        {"OnePixelPictureWithThumbnail", "dot.mkv",
         Media({"-f", "lavfi", "-i", "testsrc=size=1x1:rate=25:duration=1", "-f", "lavfi", "-i",
                "sine=duration=1", "-c:v", "ffv1", "-c:a", "pcm_s16le"}),
         "gannetcast", {}, "Completed"},
        {"SevenPointOneSound", "cinema.mkv",
         Media(With(kPictures, {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=1", "-af",
                                "aformat=channel_layouts=7.1", "-c:v", "ffv1", "-c:a", "flac"})),
         "pelicast", {}, "Completed"},
        {"Sound96kHz24Bit", "studio.wav",
         Media({"-f", "lavfi", "-i", "sine=sample_rate=96000:duration=1", "-c:a", "pcm_s24le"}), "pelicast", {},
         "Completed"},
        {"Sound8kHz8BitMono", "phone.wav",
         Media({"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=1", "-ac", "1", "-c:a", "pcm_u8"}),
         "pelicast", {}, "Completed"},
        {"Sound8kHz8BitMonoWithPictures", "phone.avi",
         Media(With(kPictures, {"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=1", "-ac", "1", "-c:v",
                                "mpeg4", "-c:a", "pcm_u8"})),
         "gannetcast", {}, "Completed"},
        // Less sound than one frame of the sound encoder: ending the
        // encoder still gives those 10 ms, and no more.
        {"SoundShorterThanOneFrame", "blip.wav",
         Media({"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=0.01", "-c:a", "pcm_s16le"}), "pelicast", {},
         "Completed", 0.011},
        // The second piece follows the first instead of being dropped.
        {"TimesJumpBackwards", "restarted.ts", JoinedStreams("10", "0"), "pelicast", {"--passes", "2"},
         "Completed", 2.1},
        // Not an hour of one picture and silence: the gap is closed.
        {"TimesJumpAnHourAhead", "resumed.ts", JoinedStreams("0", "3600"), "pelicast", {}, "Completed", 12.1},
        {"ClusterTimeFarPastTheEnd", "damaged.mkv", MkvWithDamagedClusterTime(), "pelicast", {"--passes", "2"},
         "Completed", 2.1},
        {"NoTimesAtAll", "bare.h264",
         Media(With(kPictures, {"-c:v", "libx264", "-preset", "ultrafast", "-f", "h264"})), "pelicast", {},
         "Completed"},
        {"RunOfPicturesWithoutTimes", "gap.ts", StreamWithUntimedPictures(10, 30), "pelicast", {}, "Completed"},
    };
    return cases;
}

using cli_test::ResultLine;
using cli_test::ResultLines;

std::string ProgramPath(const std::string& name) { return name == "pelicast" ? PELICAST_CLI : GANNETCAST_CLI; }

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, EndsInTimeAsCompletedAndDecodableOrFailedAndLeavesTheInputAlone) {
    const HostileCase& c = GetParam();
    TempDir dir;
    const fs::path input = dir / c.file;
    const fs::path out = dir / "out";
    ASSERT_TRUE(c.make(input, dir.path()));
    const std::string before = ReadFile(input);

    std::vector<std::string> argv = {ProgramPath(c.program), "-q", "--settings",
                                     testing_support::DefaultSettingsFile().string(), "-o", out.string()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(input.string());
    const testing_support::TimedRun run = testing_support::RunProgramWithin(argv, kHangGuard);

    ASSERT_FALSE(run.timedOut) << "still running after " << kHangGuard.count() << " s:\n" << run.output;
    ASSERT_LT(run.status, 128) << "ended by a signal:\n" << run.output;
    const std::vector<ResultLine> rows = ResultLines(run.output);
    ASSERT_EQ(rows.size(), 1u) << run.output;
    EXPECT_EQ(rows[0].status, c.expected) << run.output;
    EXPECT_EQ(run.status, rows[0].status == "Completed" ? 0 : 1) << run.output;
    if (rows[0].status == "Completed") {
        std::string messages;
        EXPECT_TRUE(media_probe::DecodesCleanly(rows[0].output, &messages)) << messages;
        if (c.longestOutput > 0) {
            for (const char* stream : {"v:0", "a:0"}) {
                const auto found = media_probe::Stream(rows[0].output, stream);
                if (!found.empty()) {
                    EXPECT_LE(media_probe::Number(found, "duration"), c.longestOutput) << stream;
                }
            }
        }
    }
    EXPECT_TRUE(ReadFile(input) == before) << "the input was changed";
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& p) { return std::string(p.param.name); });

}  // namespace
