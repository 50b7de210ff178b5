// Interlaced, telecined and boxed-in sources end to end through the
// command-line programs, on small fixtures made here with the ffmpeg tool:
// deinterlacing measured against the progressive pictures the fields came
// from, telecine turned back into every film picture once, the black borders
// found and the output's own bars measured on its decoded pictures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/media_probe.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::TempDir;

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

class PictureTreatment : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override {
        setenv("HOME", dir.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    }

    struct Run {
        int status = -1;
        std::string text;  // what the program printed
        fs::path output;
    };

    // Converts `input` with the iPod program (the PSP program when `psp`)
    // into a fresh folder.
    Run Convert(const fs::path& input, std::vector<std::string> args, bool psp = false) {
        static int runs = 0;
        const fs::path out = dir / ("out" + std::to_string(++runs));
        std::vector<std::string> argv = {psp ? GANNETCAST_CLI : PELICAST_CLI, "--settings",
                                         testing_support::DefaultSettingsFile().string(), "-o", out.string(), "--encoder-threads", "1"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(input.string());
        Run run;
        run.status = testing_support::RunProgram(argv, &run.text);
        // In the PSP's subfolder of the format.
        run.output = out / (input.stem().string() + ".mp4");
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(out, ec))
            if (entry.path().filename() == run.output.filename()) run.output = entry.path();
        return run;
    }
};

// Luma of every decoded picture of `file`, through `filter` when given.
Frames Luma(const fs::path& file, int width, int height, const std::string& filter = "") {
    TempDir folder;
    const fs::path raw = folder / "frames.gray";
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string()};
    if (!filter.empty()) argv.insert(argv.end(), {"-vf", filter});
    argv.insert(argv.end(), {"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", raw.string()});
    testing_support::RunProgram(argv);
    const std::string bytes = testing_support::ReadFile(raw);
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    Frames frames;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return frames;
}

// Peak signal-to-noise ratio in dB of pictures against their references,
// paired by their order.
double Psnr(const Frames& pictures, const Frames& references) {
    double squares = 0;
    size_t count = 0;
    for (size_t k = 0; k < std::min(pictures.size(), references.size()); ++k)
        for (size_t i = 0; i < pictures[k].size(); ++i) {
            const double d = double(pictures[k][i]) - double(references[k][i]);
            squares += d * d;
            ++count;
        }
    return count == 0 ? 0 : 10 * std::log10(255.0 * 255.0 / (squares / double(count)));
}

// Combing: the energy of line-to-line alternation (a row brighter or darker
// than both its neighbours) where the picture moves, per moving pixel.
double Combing(const Frames& frames, int width, int height) {
    double energy = 0;
    size_t moving = 0;
    for (size_t k = 1; k < frames.size(); ++k) {
        const std::vector<uint8_t>& f = frames[k];
        const std::vector<uint8_t>& before = frames[k - 1];
        for (int r = 1; r + 1 < height; ++r)
            for (int c = 0; c < width; ++c) {
                const size_t i = size_t(r) * size_t(width) + size_t(c);
                if (std::abs(int(f[i]) - int(before[i])) <= 16) continue;
                ++moving;
                const int product = (int(f[i - size_t(width)]) - int(f[i])) * (int(f[i + size_t(width)]) - int(f[i]));
                if (product > 0) energy += product;
            }
    }
    return moving == 0 ? 0 : energy / double(moving);
}

// The black rows and columns at the edges of a picture: lines with at most
// a fiftieth of their pixels above luma 24.
struct Bars {
    int top = 0, bottom = 0, left = 0, right = 0;
};

Bars BarsOf(const std::vector<uint8_t>& luma, int width, int height) {
    const auto black = [&](int first, int step, int count) {
        int bright = 0;
        for (int i = 0; i < count; ++i) bright += luma[size_t(first + i * step)] > 24 ? 1 : 0;
        return bright <= count / 50;
    };
    Bars b;
    while (b.top < height && black(b.top * width, 1, width)) ++b.top;
    while (b.bottom < height && black((height - 1 - b.bottom) * width, 1, width)) ++b.bottom;
    while (b.left < width && black(b.left, width, height)) ++b.left;
    while (b.right < width && black(width - 1 - b.right, width, height)) ++b.right;
    return b;
}

// Whether measured bars are the expected ones, give or take the scaler's
// softening of the picture's first line.
::testing::AssertionResult BarsNear(const Bars& got, const Bars& want) {
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    if (near(got.top, want.top) && near(got.bottom, want.bottom) && near(got.left, want.left) &&
        near(got.right, want.right))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bars " << got.top << ":" << got.bottom << ":" << got.left << ":"
                                         << got.right << ", expected " << want.top << ":" << want.bottom << ":"
                                         << want.left << ":" << want.right;
}

// 720x576 pictures scrolling sideways at 50 a second, one second: the
// fields of the interlaced fixtures come from them.
const char* kMovingPattern = "testsrc2=size=920x576:rate=50:duration=1,crop=720:576:x='mod(n*6\\,200)':y=0";

}  // namespace

// The 50 pictures a second woven into 25 interlaced ones, the field order
// marked in the stream and not: deinterlaced, each output picture is close
// to the 50 a second picture of its first field, and the combing of moving
// edges drops to that of those progressive pictures.
TEST_F(PictureTreatment, InterlacedPicturesAreDeinterlaced) {
    const fs::path source = dir / "source50.mkv";
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", kMovingPattern, "-c:v", "ffv1"}, source));
    const std::vector<std::string> woven = {"-i", source.string(), "-vf", "tinterlace=mode=interleave_top",
                                            "-c:v", "mpeg2video", "-b:v", "12M", "-aspect", "4:3"};
    std::vector<std::string> marked = woven;
    marked.insert(marked.end(), {"-flags", "+ilme+ildct", "-top", "1"});
    ASSERT_TRUE(MakeMedia(marked, dir / "marked.mpg"));
    ASSERT_TRUE(MakeMedia(woven, dir / "unmarked.mpg"));
    const std::vector<std::string> settings = {"--format", "MPEG4", "--size", "640x480", "--bitrate", "2500"};
    const auto convert = [&](const char* name, const char* deinterlace) {
        std::vector<std::string> args = settings;
        args.insert(args.end(), {"--deinterlace", deinterlace});
        Run run = Convert(dir / name, args);
        EXPECT_EQ(run.status, 0) << run.text;
        return run;
    };
    // The pictures of the first fields, progressive.
    const Frames references = Luma(source, 640, 480, "select='not(mod(n\\,2))',scale=640:480:flags=bicubic");
    ASSERT_EQ(references.size(), 25u);
    const double progressiveCombing = Combing(references, 640, 480);

    for (const char* name : {"marked.mpg", "unmarked.mpg"}) {
        const Run on = convert(name, "auto");
        const Run off = convert(name, "off");
        EXPECT_NE(on.text.find(name + std::string(": deinterlaced\n")), std::string::npos) << on.text;
        EXPECT_EQ(off.text.find("deinterlaced"), std::string::npos) << off.text;
        const Frames deinterlaced = Luma(on.output, 640, 480);
        const Frames kept = Luma(off.output, 640, 480);
        ASSERT_EQ(deinterlaced.size(), references.size());
        ASSERT_EQ(kept.size(), references.size());
        const double psnrOn = Psnr(deinterlaced, references), psnrOff = Psnr(kept, references);
        const double combingOn = Combing(deinterlaced, 640, 480), combingOff = Combing(kept, 640, 480);
        std::cout << name << ": PSNR " << psnrOn << " dB deinterlaced, " << psnrOff << " dB as woven; combing "
                  << combingOn << " deinterlaced, " << combingOff << " as woven, " << progressiveCombing
                  << " progressive\n";
        EXPECT_GT(psnrOn, psnrOff + 6) << name;
        EXPECT_LT(combingOn, progressiveCombing * 1.25) << name;
        EXPECT_GT(combingOff, progressiveCombing * 4) << name;
    }
}

// Film at 23.976 pictures a second telecined to 29.97 (3:2 pulldown), each
// picture numbered in a bar code: with the same frame rate as the source,
// 23.976 pictures a second come out, every film picture once and in order,
// in both passes. Quiet: no word on what was done.
TEST_F(PictureTreatment, TelecineIsRemoved) {
    const fs::path film = dir / "telecined.mpg";
    // Eight stripes above row 200 spell the picture's number; a moving wave
    // below them.
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i",
                           "nullsrc=s=320x240:r=24000/1001:d=2,format=gray,geq=lum='if(lt(Y\\,200)\\,"
                           "if(mod(floor(N/pow(2\\,floor(X/40)))\\,2)\\,235\\,16)\\,128+100*sin(X/7+N))'",
                           "-vf", "format=yuv420p,telecine=pattern=23", "-c:v", "mpeg2video", "-flags",
                           "+ilme+ildct", "-top", "1", "-b:v", "6M"},
                          film));
    const Run run = Convert(film, {"-q", "--format", "MPEG4", "--bitrate", "2500", "--passes", "2"});
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run.text.find("telecine removed"), std::string::npos) << run.text;
    EXPECT_EQ(media_probe::Stream(run.output, "v:0")["r_frame_rate"], "24000/1001");
    std::vector<int> numbers;
    for (const std::vector<uint8_t>& picture : Luma(run.output, 320, 240)) {
        int number = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (picture[size_t(100 * 320 + bit * 40 + 20)] > 128) number |= 1 << bit;
        numbers.push_back(number);
    }
    std::vector<int> every(48);
    for (int i = 0; i < 48; ++i) every[size_t(i)] = i;
    EXPECT_EQ(numbers, every);
}

// The pictures a woven or blended pair of neighbouring film pictures would
// give, at the output's size: [0] the top field of k with the bottom field
// of k + 1, [1] the other way round, [2] their mean; each indexed by k.
std::array<Frames, 3> PairsOf(const fs::path& film, int width, int height) {
    const std::string size = ",scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bicubic";
    std::array<Frames, 3> pairs;
    const char* modes[] = {"interleave_top", "interleave_bottom"};
    for (size_t m = 0; m < 2; ++m) {
        // Pairs from an even picture, then from an odd one.
        const Frames even = Luma(film, width, height, std::string("tinterlace=mode=") + modes[m] + size);
        const Frames odd = Luma(film, width, height,
                                std::string("trim=start_frame=1,setpts=PTS-STARTPTS,tinterlace=mode=") + modes[m] + size);
        for (size_t k = 0; k / 2 < even.size() || (k - 1) / 2 < odd.size(); ++k) {
            const Frames& from = k % 2 == 0 ? even : odd;
            if (k / 2 >= from.size()) break;
            pairs[m].push_back(from[k / 2]);
        }
    }
    pairs[2] = Luma(film, width, height, "tblend=all_mode=average" + size);
    return pairs;
}

// Squared difference of two pictures over every other pixel.
double Distance(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += 2) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    return sum;
}

// Film at 23.976 numbered pictures a second, six seconds of 480i telecined
// to 29.97 (3:2 pulldown, top field first): each output picture is closer to
// one film picture than to any weave or blend of two neighbours, and the
// pictures are the film's, each once and in order (what the ffmpeg tool's
// fieldmatch and decimate give), at the film's size and at the player's.
TEST_F(PictureTreatment, TelecinedFilmComesOutAsItsOwnPictures) {
    const fs::path film = dir / "film.mkv";
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i",
                           "nullsrc=s=720x480:r=24000/1001:d=6,format=gray,geq=lum='if(lt(Y\\,400)\\,"
                           "if(mod(floor(N/pow(2\\,floor(X/90)))\\,2)\\,235\\,16)\\,128+100*sin(X/7+N))',"
                           "format=yuv420p",
                           "-c:v", "ffv1"},
                          film));
    const fs::path telecined = dir / "telecined480i.mpg";
    ASSERT_TRUE(MakeMedia({"-i", film.string(), "-vf", "telecine=pattern=23", "-c:v", "mpeg2video", "-flags",
                           "+ilme+ildct", "-top", "1", "-b:v", "8M", "-aspect", "4:3"},
                          telecined));
    struct Size {
        int width, height;
    } sizes[] = {{640, 480}, {320, 240}};
    for (const Size& size : sizes) {
        const std::string wxh = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(wxh);
        const Run run = Convert(telecined, {"--format", "MPEG4", "--bitrate", "2500", "--size", wxh});
        ASSERT_EQ(run.status, 0) << run.text;
        EXPECT_NE(run.text.find("telecine removed"), std::string::npos) << run.text;
        EXPECT_EQ(media_probe::Stream(run.output, "v:0")["r_frame_rate"], "24000/1001");
        const Frames source = Luma(film, size.width, size.height, "scale=" + std::to_string(size.width) + ":" +
                                                                      std::to_string(size.height) + ":flags=bicubic");
        const std::array<Frames, 3> pairs = PairsOf(film, size.width, size.height);
        const Frames output = Luma(run.output, size.width, size.height);
        ASSERT_EQ(source.size(), 144u);
        ASSERT_EQ(output.size(), source.size());
        std::vector<int> matched, every(source.size());
        int combed = 0;
        for (size_t k = 0; k < output.size(); ++k) {
            every[k] = int(k);
            // Against the film pictures and pairs around its place.
            double best = 1e300, pair = 1e300;
            int which = -1;
            const size_t from = k < 3 ? 0 : k - 3, to = std::min(source.size(), k + 4);
            for (size_t j = from; j < to; ++j) {
                if (const double d = Distance(output[k], source[j]); d < best) {
                    best = d;
                    which = int(j);
                }
                for (const Frames& kind : pairs)
                    if (j < kind.size()) pair = std::min(pair, Distance(output[k], kind[j]));
            }
            matched.push_back(which);
            if (pair <= best) ++combed;
        }
        EXPECT_EQ(combed, 0) << "pictures closer to a weave or blend of two film pictures than to any one";
        EXPECT_EQ(matched, every);
    }
}

// The black borders found over the file and cut off: the expected crop (the
// words of the verbose line) and the bars of the output, measured on its
// last decoded picture; the bars are those the picture without its own
// borders gets.
TEST_F(PictureTreatment, BlackBordersAreCropped) {
    // One second each; two for the clips that change half-way.
    const std::string pattern = "testsrc2=rate=25:duration=1:size=";
    const std::string black = "color=black:rate=25:duration=1:size=";
    struct Case {
        const char* name;
        std::string pictures;  // lavfi graph
        std::vector<std::string> encoding;
        bool psp;
        std::vector<std::string> args;
        const char* crop;           // the verbose line's words; empty for none
        std::optional<Bars> bars;   // of the output; none for a black one
    } cases[] = {
        {"pillarboxed.mpg", pattern + "288x216,pad=384:216:48:0", {}, false, {}, "cropped 0:0:48:48", Bars{0, 0, 0, 0}},
        {"pillarboxed-kept.mpg", pattern + "288x216,pad=384:216:48:0", {}, false, {"--crop", "off"}, "",
         Bars{30, 30, 40, 40}},
        {"pillarboxed-explicit.mpg", pattern + "288x216,pad=384:216:48:0", {}, false, {"--crop", "0:0:48:48"},
         "cropped 0:0:48:48", Bars{0, 0, 0, 0}},
        {"letterboxed-in-4x3.mpg", pattern + "320x136,pad=320:240:0:52", {}, false, {}, "cropped 52:52:0:0",
         Bars{52, 52, 0, 0}},
        {"letterboxed-in-16x9-ntsc.mpg", pattern + "360x180,pad=360:240:0:30", {"-aspect", "16:9"}, true, {},
         "cropped 30:30:0:0", Bars{26, 26, 0, 0}},
        {"letterboxed-in-16x9-pal.mpg", pattern + "360x216,pad=360:288:0:36", {"-aspect", "16:9"}, false, {},
         "cropped 36:36:0:0", Bars{52, 52, 0, 0}},
        {"black-first-half.mpg", black + "384x216[b];" + pattern + "288x216,pad=384:216:48:0[p];[b][p]concat", {},
         false, {}, "cropped 0:0:48:48", Bars{0, 0, 0, 0}},
        {"dark-letterboxed.mpg", pattern + "320x180,lutyuv=y=24+val/4,pad=320:240:0:30", {}, false, {},
         "cropped 30:30:0:0", Bars{30, 30, 0, 0}},
        {"night-letterboxed.mpg",
         black + "320x180,drawbox=x=100+t*40:y=80:w=12:h=12:color=white:t=fill,pad=320:240:0:30", {}, false, {}, "",
         std::nullopt},
        {"all-black.mpg", black + "320x240", {}, false, {}, "", std::nullopt},
        {"letterbox-changing.mpg",
         pattern + "320x136,pad=320:240:0:52[w];" + pattern + "320x172,pad=320:240:0:34[n];[w][n]concat", {}, false,
         {}, "cropped 34:34:0:0", Bars{34, 34, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = dir / c.name;
        std::vector<std::string> make = {"-f", "lavfi", "-i", c.pictures, "-c:v", "mpeg2video", "-b:v", "3M"};
        // The PSP takes nothing without sound.
        if (c.psp) {
            make.insert(make.begin(), {"-f", "lavfi", "-i", "sine=duration=1"});
            make.insert(make.end(), {"-c:a", "mp2"});
        }
        make.insert(make.end(), c.encoding.begin(), c.encoding.end());
        ASSERT_TRUE(MakeMedia(make, input));
        std::vector<std::string> args = {"--format", "MPEG4"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Run run = Convert(input, args, c.psp);
        ASSERT_EQ(run.status, 0) << run.text;
        const std::string line = input.string() + ": " + c.crop + "\n";
        if (*c.crop != '\0')
            EXPECT_NE(run.text.find(line), std::string::npos) << run.text;
        else
            EXPECT_EQ(run.text.find("cropped"), std::string::npos) << run.text;
        const int width = c.psp ? 368 : 320, height = c.psp ? 208 : 240;
        const Frames pictures = Luma(run.output, width, height);
        ASSERT_FALSE(pictures.empty());
        if (c.bars) {
            EXPECT_TRUE(BarsNear(BarsOf(pictures.back(), width, height), *c.bars));
        }
        if (c.psp) {
            // The thumbnail shows the cropped picture too: no black above it.
            const Frames thumbnail = Luma(run.output.parent_path() / (input.stem().string() + ".THM"), 160, 120);
            ASSERT_EQ(thumbnail.size(), 1u);
            EXPECT_TRUE(BarsNear(BarsOf(thumbnail.front(), 160, 120), {}));
        }
    }
}

// A broadcast recording: a 4:3 show pillarboxed in 1080i H.264 (top field
// first, marked) with 5.1 AC-3 sound and a keyframe only every 6 or 10
// seconds, in MPEG-TS (which has no index: a seek lands anywhere in a group
// of pictures) and remuxed to Matroska and MP4. Each is deinterlaced and
// cropped, and its 4:3 picture fills the iPod's 4:3 screen.
TEST_F(PictureTreatment, LongGroupsOfPicturesAreLookedAtInEveryContainer) {
    struct Gop {
        int seconds;
        int length;  // of the recording, in seconds: two keyframes or more
    } gops[] = {{6, 13}, {10, 11}};
    for (const Gop& gop : gops) {
        const std::string keyint = std::to_string(gop.seconds * 25);
        const std::string length = std::to_string(gop.length);
        const fs::path ts = dir / ("broadcast-gop" + std::to_string(gop.seconds) + ".ts");
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i",
                               "testsrc2=size=1440x1080:rate=50:duration=" + length +
                                   ",pad=1920:1080:240:0,tinterlace=mode=interleave_top",
                               "-f", "lavfi", "-i", "sine=duration=" + length + ":sample_rate=48000", "-filter_complex",
                               "[1:a]pan=5.1|FL=0.2*c0|FR=0.2*c0|FC=0.5*c0|BL=0.1*c0|BR=0.1*c0[a]", "-map", "0:v",
                               "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-flags", "+ildct+ilme",
                               "-x264opts", "tff=1", "-g", keyint, "-keyint_min", keyint, "-sc_threshold", "0", "-b:v",
                               "1500k", "-c:a", "ac3", "-b:a", "192k"},
                              ts));
        for (const char* container : {".ts", ".mkv", ".mp4"}) {
            const fs::path input = ts.parent_path() / (ts.stem().string() + container);
            SCOPED_TRACE(input.filename().string());
            if (input != ts) {
                ASSERT_TRUE(MakeMedia({"-i", ts.string(), "-map", "0", "-c", "copy"}, input));
            }
            const Run run = Convert(input, {"--format", "MPEG4"});
            ASSERT_EQ(run.status, 0) << run.text;
            EXPECT_NE(run.text.find(input.string() + ": deinterlaced, cropped 0:0:240:240\n"), std::string::npos)
                << run.text;
            const Frames pictures = Luma(run.output, 320, 240);
            ASSERT_FALSE(pictures.empty());
            EXPECT_TRUE(BarsNear(BarsOf(pictures.back(), 320, 240), {}));
        }
    }
}

// An explicit crop is checked against every input's picture before anything
// is converted: one that leaves nothing of a picture is bad usage.
TEST_F(PictureTreatment, ACropThatLeavesNothingIsBadUsage) {
    const fs::path clip = testing_support::OneSecondClip();  // 160x120
    const Run run = Convert(clip, {"--crop", "0:0:80:80"});
    EXPECT_EQ(run.status, 2) << run.text;
    EXPECT_NE(run.text.find("--crop: " + clip.string() + ": the crop 0:0:80:80 leaves nothing of the 160x120 picture"),
              std::string::npos)
        << run.text;
    EXPECT_FALSE(fs::exists(run.output.parent_path())) << "nothing is converted";
    const Run kept = Convert(clip, {"--crop", "0:0:78:78"});
    EXPECT_EQ(kept.status, 0) << kept.text;
    EXPECT_EQ(media_probe::Stream(kept.output, "v:0")["width"], "320");
}

// Progressive pictures without borders come out byte for byte as with
// deinterlacing and cropping off, that is as before either existed: sharp
// moving test pictures that a field detector at its own threshold takes for
// interlaced, a small MPEG-4 clip, and the PSP's movie and thumbnail.
TEST_F(PictureTreatment, ProgressivePicturesWithoutBordersAreUntouched) {
    const fs::path sharp = dir / "sharp.mpg";
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
                           "sine=duration=1", "-c:v", "mpeg2video", "-b:v", "3M", "-c:a", "mp2"},
                          sharp));
    struct Case {
        fs::path input;
        bool psp;
    } cases[] = {{sharp, false}, {sharp, true}, {testing_support::OneSecondClip(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.string() + (c.psp ? " (PSP)" : ""));
        const Run defaults = Convert(c.input, {"--format", "H264"}, c.psp);
        const Run off = Convert(c.input, {"--format", "H264", "--deinterlace", "off", "--crop", "off"}, c.psp);
        ASSERT_EQ(defaults.status, 0) << defaults.text;
        ASSERT_EQ(off.status, 0) << off.text;
        EXPECT_EQ(defaults.text.find(c.input.string() + ": "), std::string::npos) << defaults.text;
        const std::string movie = testing_support::ReadFile(defaults.output);
        ASSERT_FALSE(movie.empty());
        EXPECT_TRUE(movie == testing_support::ReadFile(off.output));
        if (c.psp) {
            const auto thumbnail = [&](const Run& r) {
                return testing_support::ReadFile(r.output.parent_path() / (c.input.stem().string() + ".THM"));
            };
            EXPECT_TRUE(thumbnail(defaults) == thumbnail(off));
        }
    }
}
