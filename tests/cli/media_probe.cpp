/*
 * Runs ffprobe, ffmpeg and gst-launch-1.0 as child processes through testing_support and turns
 * what they print or write into values a test can compare. Stream and FormatTags read ffprobe's
 * bare key=value lines into maps, and Number turns one such value, including a fraction like
 * "25/1", into a double. FirstPicture asks Stream for the size, then has ffmpeg write one rgb24
 * frame that Picture's At and Mean read. LumaFrames and MonoSamples decode to raw files in a
 * temporary folder and split the bytes. GStreamerDecodes calls Stream to choose which demuxer
 * outputs to link.
 */
#include "tests/cli/media_probe.h"

#include <cstdlib>
#include <sstream>

#include "tests/support/test_support.h"

namespace media_probe {

std::map<std::string, std::string> Stream(const std::filesystem::path& file, const std::string& which) {
    std::string out;
    // The exit code is not checked: a missing file or stream prints no lines, so the map comes
    // back empty, which is how callers see "none".
    testing_support::RunProgram({"ffprobe", "-v", "error", "-select_streams", which, "-show_entries",
                                 "stream=codec_name,profile,level,width,height,r_frame_rate,"
                                 "sample_rate,channels,duration,nb_frames",
                                 "-of", "default=nw=1", file.string()},
                                &out);
    std::map<std::string, std::string> m;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (size_t eq = line.find('='); eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    return m;
}

bool DecodesCleanly(const std::filesystem::path& file, std::string* messages) {
    std::string out;
    // "-f null -" decodes every stream and throws the result away; with "-v error", any printed
    // text is an error.
    int rc = testing_support::RunProgram(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"}, &out);
    if (messages) *messages = out;
    // Clean means exit code 0 and nothing printed; the caller gets the text in either case.
    return rc == 0 && out.empty();
}

bool GStreamerDecodes(const std::filesystem::path& file, std::string* messages) {
    std::vector<std::string> argv = {"gst-launch-1.0", "-q", "filesrc", "location=" + file.string(), "!",
                                     "qtdemux", "name=demux"};
    for (const char* stream : {"video", "audio"}) {
        // "video"[0] gives "v:0" and "audio"[0] gives "a:0"; only streams the file has get a
        // branch to fakesink.
        if (Stream(file, std::string(1, stream[0]) + ":0").empty()) continue;
        argv.insert(argv.end(), {std::string("demux.") + stream + "_0", "!", "queue", "!", "decodebin", "!",
                                 "fakesink"});
    }
    const testing_support::TimedRun run = testing_support::RunProgramWithin(argv, std::chrono::seconds(90));
    if (messages) *messages = run.output;
    // Fails on a nonzero exit, on the 90-second limit, or on any "ERROR" in the output.
    return run.status == 0 && !run.timedOut && run.output.find("ERROR") == std::string::npos;
}

std::vector<std::vector<uint8_t>> LumaFrames(const std::filesystem::path& file, int width, int height) {
    testing_support::TempDir dir;
    std::filesystem::path raw = dir / "frames.gray";
    // gray writes one byte per pixel with frames back to back, so the file splits by width times
    // height.
    testing_support::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f",
                                 "rawvideo", "-pix_fmt", "gray", raw.string()});
    std::string bytes = testing_support::ReadFile(raw);
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<std::vector<uint8_t>> frames;
    // size > 0 keeps a zero width or height from looping forever; a trailing partial frame is
    // dropped. Example: 64x48 gives 3072 bytes a frame, so 7000 bytes give two frames.
    for (size_t at = 0; size > 0 && at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return frames;
}

std::vector<int16_t> MonoSamples(const std::filesystem::path& file, int rate) {
    testing_support::TempDir dir;
    std::filesystem::path raw = dir / "sound.s16";
    testing_support::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-vn", "-f",
                                 "s16le", "-ac", "1", "-ar", std::to_string(rate), raw.string()});
    std::string bytes = testing_support::ReadFile(raw);
    // Two bytes per sample, low byte first; an odd last byte is ignored.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

double Number(const std::map<std::string, std::string>& stream, const std::string& key) {
    auto it = stream.find(key);
    // -1 marks a missing key, and also a zero denominator below.
    if (it == stream.end()) return -1;
    if (size_t slash = it->second.find('/'); slash != std::string::npos) {
        double den = std::atof(it->second.c_str() + slash + 1);
        // atof on the whole string stops at '/', so "30000/1001" gives 30000 / 1001, about 29.97.
        return den == 0 ? -1 : std::atof(it->second.c_str()) / den;
    }
    return std::atof(it->second.c_str());
}

std::array<int, 3> Picture::At(int x, int y) const {
    // Three bytes per pixel, row by row: in a 160-wide picture, pixel (2, 1) starts at (1 * 160 +
    // 2) * 3 = 486.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    if (at + 3 > rgb.size()) return {-1, -1, -1};
    return {static_cast<uint8_t>(rgb[at]), static_cast<uint8_t>(rgb[at + 1]), static_cast<uint8_t>(rgb[at + 2])};
}

std::array<int, 3> Picture::Mean() const {
    std::array<double, 3> sum{};
    const size_t pixels = rgb.size() / 3;
    // i % 3 sends each byte to its red, green or blue sum; bytes past the last whole pixel are
    // skipped.
    for (size_t i = 0; i < pixels * 3; ++i) sum[i % 3] += static_cast<uint8_t>(rgb[i]);
    // An empty picture gives -1 for each channel instead of dividing by zero.
    if (pixels == 0) return {-1, -1, -1};
    return {static_cast<int>(sum[0] / double(pixels)), static_cast<int>(sum[1] / double(pixels)),
            static_cast<int>(sum[2] / double(pixels))};
}

Picture FirstPicture(const std::filesystem::path& file, const std::string& which) {
    Picture picture;
    const auto stream = Stream(file, which);
    if (stream.empty()) return picture;
    picture.width = static_cast<int>(Number(stream, "width"));
    picture.height = static_cast<int>(Number(stream, "height"));
    testing_support::TempDir dir;
    const std::filesystem::path raw = dir / "picture.rgb";
    // "-map 0:which" picks that stream and "-frames:v 1" keeps only its first frame.
    testing_support::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:" + which,
                                 "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()});
    picture.rgb = testing_support::ReadFile(raw);
    // A byte count that does not match the probed size resets the picture, so every failure looks
    // the same as no stream.
    if (picture.rgb.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3)
        picture = {};
    return picture;
}

std::map<std::string, std::string> FormatTags(const std::filesystem::path& file) {
    std::string out;
    testing_support::RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", file.string()}, &out);
    std::map<std::string, std::string> tags;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // ffprobe prefixes format tags with "TAG:"; stripping it leaves bare keys such as "title".
        // rfind at position 0 tests the start only.
        if (line.rfind("TAG:", 0) == 0) line.erase(0, 4);
        if (size_t eq = line.find('='); eq != std::string::npos) tags[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return tags;
}

}  // namespace media_probe
