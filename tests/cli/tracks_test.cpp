// The sound track and the subtitles a conversion uses, end to end through
// the command-line program, on tiny fixtures made here: sound told apart by
// its tone, subtitles by comparing the decoded pictures with those of the
// same conversion without subtitles.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/cli/media_probe.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

constexpr int kWidth = 320, kHeight = 240;

// The tone's frequency in a stretch of decoded sound, by its zero crossings.
double ToneHz(const std::vector<int16_t>& samples, int rate) {
    const size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    return to > from ? crossings / 2.0 * rate / static_cast<double>(to - from) : 0;
}

// Luma pixels of rows [top, bottom) that differ by more than a coding error.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
            if (std::abs(int(a[at]) - int(b[at])) > 40) ++n;
        }
    return n;
}

struct Shown {
    double start, end;  // seconds on the output's clock
};

struct Region {
    int top, bottom;  // rows where the subtitles show
};

class Tracks : public ::testing::Test {
protected:
    static inline TempDir* dir = nullptr;
    static inline fs::path twoTones, grey, srtClip, assClip, pairClip, offsetClip, vobClip;

    // A subtitle file of SubRip events.
    static fs::path Srt(const std::string& name, const std::vector<std::string>& cues) {
        std::string text;
        for (size_t i = 0; i < cues.size(); ++i) text += std::to_string(i + 1) + "\n" + cues[i] + "\n\n";
        WriteFile(*dir / name, text);
        return *dir / name;
    }

    static void SetUpTestSuite() {
        dir = new TempDir;
        setenv("HOME", dir->path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir->path() / "config").c_str(), 1);
        fs::create_directories(*dir / "in");

        // English first, Japanese second and marked default.
        twoTones = *dir / "in/tones.mkv";
        MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                   "sine=frequency=500:sample_rate=44100:duration=2", "-f", "lavfi", "-i",
                   "sine=frequency=1500:sample_rate=44100:duration=2", "-map", "0", "-map", "1", "-map", "2",
                   "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-metadata:s:a:0", "language=eng", "-metadata:s:a:1",
                   "language=jpn", "-disposition:a:0", "0", "-disposition:a:1", "default"},
                  twoTones);

        // Three seconds of flat grey and a tone: subtitles stand out on it.
        grey = *dir / "grey.mkv";
        MakeMedia({"-f", "lavfi", "-i", "color=c=gray:size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "mpeg4", "-q:v", "2", "-c:a",
                   "pcm_s16le"},
                  grey);
        const fs::path cues = Srt("cues.srt", {"00:00:00,600 --> 00:00:01,200\nFirst words",
                                               "00:00:01,800 --> 00:00:02,400\nSecond words"});
        fs::create_directories(*dir / "srt");
        srtClip = *dir / "srt/clip.mkv";
        fs::copy_file(grey, srtClip);
        fs::copy_file(cues, *dir / "srt/clip.srt");

        // An ASS stream whose style puts yellow words at the top.
        WriteFile(*dir / "styled.ass",
                  "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
                  "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                  "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                  "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
                  "Style: Top,DejaVu Sans,28,&H0000FFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,"
                  "2,0,8,10,10,10,1\n\n[Events]\n"
                  "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                  "Dialogue: 0,0:00:00.60,0:00:01.20,Top,,0,0,0,,Up here\n");
        assClip = *dir / "styled.mkv";
        MakeMedia({"-i", grey.string(), "-i", (*dir / "styled.ass").string(), "-map", "0", "-map", "1", "-c:v",
                   "copy", "-c:a", "copy", "-c:s", "ass"},
                  assClip);

        // A normal stream and a forced one, each with one event.
        const fs::path normal = Srt("normal.srt", {"00:00:00,600 --> 00:00:01,200\nSaid aloud"});
        const fs::path forced = Srt("forced.srt", {"00:00:01,800 --> 00:00:02,400\nA sign"});
        pairClip = *dir / "pair.mkv";
        MakeMedia({"-i", grey.string(), "-i", normal.string(), "-i", forced.string(), "-map", "0", "-map", "1",
                   "-map", "2", "-c:v", "copy", "-c:a", "copy", "-c:s", "srt", "-metadata:s:s:0", "language=eng",
                   "-metadata:s:s:1", "language=eng", "-disposition:s:0", "default", "-disposition:s:1", "forced"},
                  pairClip);

        // Everything stamped 5 s late: the source's start offset.
        const fs::path one = Srt("one.srt", {"00:00:01,000 --> 00:00:01,500\nOn time"});
        offsetClip = *dir / "offset.mkv";
        MakeMedia({"-i", grey.string(), "-i", one.string(), "-map", "0", "-map", "1", "-c:v", "copy", "-c:a",
                   "copy", "-c:s", "srt", "-output_ts_offset", "5"},
                  offsetClip);

        MakeVobSub();
    }

    // A DVD subtitle stream: each event a two-colour picture drawn by the
    // ffmpeg tool (its coverage cut to all or nothing), muxed by spumux, the
    // first marked forced. spumux times the events from the first picture,
    // which is where the input starts; it rounds their ends up to its own
    // unit (about 11 ms), so they are set a little before the frames' edges.
    static void MakeVobSub() {
        const fs::path png = *dir / "words.png";
        const std::string cut = "if(gt(val,127),255,0)";
        MakeMedia({"-f", "lavfi", "-i",
                   "color=c=black@0.0:size=720x480:duration=1,format=rgba,drawtext=fontfile=/usr/share/fonts/"
                   "truetype/dejavu/DejaVuSans.ttf:text=Words:fontsize=72:fontcolor=white:x=(w-tw)/2:y=h-th-60,"
                   "lutrgb=r='" + cut + "':g='" + cut + "':b='" + cut + "':a='" + cut + "'",
                   "-frames:v", "1", "-pix_fmt", "rgba"},
                  png);
        const fs::path video = *dir / "dvd.mpg";
        MakeMedia({"-f", "lavfi", "-i", "color=c=gray:size=720x480:rate=25:duration=3", "-c:v", "mpeg2video",
                   "-q:v", "2", "-f", "vob"},
                  video);
        WriteFile(*dir / "spu.xml", "<subpictures><stream>\n"
                                    "<spu start=\"00:00:00.60\" end=\"00:00:01.18\" image=\"" + png.string() +
                                        "\" force=\"yes\"/>\n"
                                        "<spu start=\"00:00:01.80\" end=\"00:00:02.38\" image=\"" +
                                        png.string() + "\"/>\n</stream></subpictures>\n");
        vobClip = *dir / "vob.mpg";
        const int status = testing_support::RunProgram(
            {"sh", "-c", "spumux -s 0 '" + (*dir / "spu.xml").string() + "' < '" + video.string() + "' > '" +
                             vobClip.string() + "' 2>/dev/null"});
        ASSERT_EQ(status, 0) << "spumux (dvdauthor) is needed";
    }

    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    // Converts `input` into `out`/<name>.mp4 with pelicast-cli and its
    // default settings; exit status, and what it printed in `text`.
    static int Convert(const fs::path& input, const std::string& out, std::vector<std::string> options,
                       std::string* text = nullptr) {
        std::vector<std::string> argv = {PELICAST_CLI, "--settings", testing_support::DefaultSettingsFile().string(), "-o",
                                         (*dir / out).string(), "--encoder-threads", "1"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(input.string());
        std::string printed;
        const int status = testing_support::RunProgram(argv, &printed);
        if (text != nullptr) *text = printed;
        return status;
    }

    static fs::path Output(const fs::path& input, const std::string& out) {
        return *dir / out / (input.stem().string() + ".mp4");
    }

    // With `options`, `input`'s pictures differ from those without
    // subtitles in `region` exactly at the times `shown`, frames
    // `frameDuration` seconds apart.
    static void ExpectShownAt(const fs::path& input, const std::string& name, std::vector<std::string> options,
                              const std::vector<Shown>& shown, Region region, double frameDuration = 0.04,
                              std::string* printed = nullptr) {
        std::vector<std::string> none = options;
        none.insert(none.end(), {"--subtitles", "none"});
        ASSERT_EQ(Convert(input, name + "-none", none), 0);
        std::string text;
        ASSERT_EQ(Convert(input, name, options, &text), 0) << text;
        if (printed != nullptr) *printed = text;
        const auto plain = media_probe::LumaFrames(Output(input, name + "-none"), kWidth, kHeight);
        const auto burnt = media_probe::LumaFrames(Output(input, name), kWidth, kHeight);
        ASSERT_EQ(plain.size(), burnt.size());
        ASSERT_GT(plain.size(), 60u);
        for (size_t k = 0; k < plain.size(); ++k) {
            const double t = static_cast<double>(k) * frameDuration;
            bool on = false;
            for (const Shown& s : shown) on = on || (t >= s.start - 1e-9 && t < s.end - 1e-9);
            const int differing = Differing(plain[k], burnt[k], region.top, region.bottom);
            if (on)
                EXPECT_GT(differing, 80) << name << ": picture " << k << " at " << t << " s";
            else
                EXPECT_LT(differing, 8) << name << ": picture " << k << " at " << t << " s";
        }
    }
};

TEST_F(Tracks, SoundByLanguageDefaultOrNumber) {
    struct Case {
        std::string name;
        std::vector<std::string> options;
        double hz;
    } cases[] = {
        {"none", {}, 1500},                                // the Japanese track, marked default
        {"eng", {"--audio-lang", "eng"}, 500},
        {"jpn", {"--audio-lang", "jpn,eng"}, 1500},
        {"fre-eng", {"--audio-lang", "fre,eng"}, 500},    // the first preferred language there is
        {"first", {"--audio-track", "1"}, 500},
        {"second", {"--audio-lang", "eng", "--audio-track", "2"}, 1500},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_EQ(Convert(twoTones, "tones-" + c.name, c.options, &text), 0) << c.name << "\n" << text;
        EXPECT_NEAR(ToneHz(media_probe::MonoSamples(Output(twoTones, "tones-" + c.name), 44100), 44100), c.hz, 30)
            << c.name;
    }
    // The same preference from the settings file.
    WriteFile(*dir / "eng.ini", "[AudioSettings]\nAudioLanguage=eng\n");
    std::string text;
    ASSERT_EQ(testing_support::RunProgram({PELICAST_CLI, "--settings", (*dir / "eng.ini").string(), "-o",
                                           (*dir / "tones-ini").string(), twoTones.string()},
                                          &text),
              0)
        << text;
    EXPECT_NEAR(ToneHz(media_probe::MonoSamples(Output(twoTones, "tones-ini"), 44100), 44100), 500, 30);

    // A track the file does not have fails the file, and says why.
    EXPECT_EQ(Convert(twoTones, "tones-third", {"--audio-track", "3"}, &text), 1);
    EXPECT_NE(text.find("no sound track 3 (the file has 2)"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(Output(twoTones, "tones-third")));
}

TEST_F(Tracks, SubtitleFileBesideTheInput) {
    ExpectShownAt(srtClip, "srt", {"--subtitles", "burn"}, {{0.6, 1.2}, {1.8, 2.4}}, {150, 240});
}

TEST_F(Tracks, StyledStreamKeepsItsPlace) {
    // The style puts the words at the top; nothing shows at the bottom.
    ExpectShownAt(assClip, "ass", {"--subtitles", "burn"}, {{0.6, 1.2}}, {0, 90});
    ExpectShownAt(assClip, "ass-bottom", {"--subtitles", "burn"}, {}, {150, 240});
}

TEST_F(Tracks, AttachedFontsAndTheDefaultFont) {
    // Fonts as on a machine that has DejaVu Sans only; the style asks for
    // DejaVu Serif, which one file carries and the other does not.
    fs::create_directories(*dir / "fc/fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", *dir / "fc/fonts/DejaVuSans.ttf",
                  fs::copy_options::overwrite_existing);
    WriteFile(*dir / "fc/fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                      "<fontconfig><dir>" + (*dir / "fc/fonts").string() + "</dir><cachedir>" +
                                          (*dir / "fc/cache").string() + "</cachedir></fontconfig>\n");
    const std::string style = ReadFile(*dir / "styled.ass");
    std::string serif = style;
    serif.replace(serif.find("Top,DejaVu Sans"), 15, "Top,DejaVu Serif");
    WriteFile(*dir / "serif.ass", serif);
    const fs::path attached = *dir / "attached.mkv", bare = *dir / "unattached.mkv";
    MakeMedia({"-i", grey.string(), "-i", (*dir / "serif.ass").string(), "-map", "0", "-map", "1", "-c", "copy",
               "-c:s", "ass", "-attach", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "-metadata:s:t",
               "mimetype=application/x-truetype-font"},
              attached);
    MakeMedia({"-i", grey.string(), "-i", (*dir / "serif.ass").string(), "-map", "0", "-map", "1", "-c", "copy",
               "-c:s", "ass"},
              bare);
    setenv("FONTCONFIG_FILE", (*dir / "fc/fonts.conf").c_str(), 1);
    // Both show their words, in the font the file carries or the default one.
    ExpectShownAt(attached, "attached", {"--subtitles", "burn"}, {{0.6, 1.2}}, {0, 90});
    ExpectShownAt(bare, "unattached", {"--subtitles", "burn"}, {{0.6, 1.2}}, {0, 90});
    unsetenv("FONTCONFIG_FILE");
    const auto serifWords = media_probe::LumaFrames(Output(attached, "attached"), kWidth, kHeight);
    const auto sansWords = media_probe::LumaFrames(Output(bare, "unattached"), kWidth, kHeight);
    ASSERT_GT(std::min(serifWords.size(), sansWords.size()), 20u);
    EXPECT_GT(Differing(serifWords[20], sansWords[20], 0, 90), 80);
}

TEST_F(Tracks, ForcedShowsOnlyWhatIsMeantToBeShownAlways) {
    ExpectShownAt(pairClip, "pair-burn", {"--subtitles", "burn"}, {{0.6, 1.2}}, {150, 240});
    ExpectShownAt(pairClip, "pair-forced", {"--subtitles", "forced"}, {{1.8, 2.4}}, {150, 240});
}

TEST_F(Tracks, DvdPicturesScaledAndForcedOnes) {
    ExpectShownAt(vobClip, "vob-burn", {"--subtitles", "burn"}, {{0.6, 1.2}, {1.8, 2.4}}, {150, 240});
    ExpectShownAt(vobClip, "vob-forced", {"--subtitles", "forced"}, {{0.6, 1.2}}, {150, 240});
}

// A letterboxed DVD whose subtitle picture was made for the whole frame:
// once the bars are cut off, it keeps its place and size on the picture
// that is left, neither squeezed into it nor lost with the bars.
TEST_F(Tracks, DvdPicturesFollowTheCroppedPicture) {
    // 720x480 with 60 black rows above and below a grey picture; the
    // subtitle a white box over rows 300 to 372 of the whole frame.
    const fs::path box = *dir / "box.png";
    MakeMedia({"-f", "lavfi", "-i",
               "color=c=black:size=720x480:duration=1,format=rgba,drawbox=x=200:y=300:w=320:h=72:"
               "color=white:t=fill,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(gt(r(X,Y),127),255,0)'",
               "-frames:v", "1", "-pix_fmt", "rgba"},
              box);
    const fs::path video = *dir / "boxed.mpg";
    MakeMedia({"-f", "lavfi", "-i", "color=c=gray:size=720x480:rate=25:duration=3,drawbox=y=0:w=720:h=60:"
               "color=black:t=fill,drawbox=y=420:w=720:h=60:color=black:t=fill",
               "-c:v", "mpeg2video", "-q:v", "2", "-f", "vob"},
              video);
    WriteFile(*dir / "box.xml", "<subpictures><stream>\n<spu start=\"00:00:00.60\" end=\"00:00:01.18\" image=\"" +
                                    box.string() + "\"/>\n</stream></subpictures>\n");
    const fs::path input = *dir / "boxed-subs.mpg";
    ASSERT_EQ(testing_support::RunProgram({"sh", "-c", "spumux -s 0 '" + (*dir / "box.xml").string() + "' < '" +
                                                            video.string() + "' > '" + input.string() +
                                                            "' 2>/dev/null"}),
              0);
    std::string text;
    ASSERT_EQ(Convert(input, "boxed-none", {"--subtitles", "none"}), 0);
    ASSERT_EQ(Convert(input, "boxed", {"--subtitles", "burn"}, &text), 0) << text;
    const auto plain = media_probe::LumaFrames(Output(input, "boxed-none"), kWidth, kHeight);
    const auto burnt = media_probe::LumaFrames(Output(input, "boxed"), kWidth, kHeight);
    ASSERT_EQ(plain.size(), burnt.size());
    ASSERT_GT(plain.size(), 30u);
    const std::vector<uint8_t>& still = plain[25];  // at 1.0 s
    // The cropped grey picture between the output's own bars.
    int top = 0, bottom = kHeight;
    const auto inPicture = [&](int y) { return still[static_cast<size_t>(y) * kWidth + kWidth / 2] > 60; };
    while (top < kHeight && !inPicture(top)) ++top;
    while (bottom > top && !inPicture(bottom - 1)) --bottom;
    const double scale = (bottom - top) / 360.0;  // the 360 rows left of the 480
    EXPECT_LT(top, 60) << "the black bars were not cut off";
    // The rows where the burnt picture differs, down the middle column.
    int first = -1, last = -1;
    for (int y = 0; y < kHeight; ++y) {
        const size_t at = static_cast<size_t>(y) * kWidth + kWidth / 2;
        if (std::abs(int(burnt[25][at]) - int(still[at])) <= 40) continue;
        if (first < 0) first = y;
        last = y;
    }
    EXPECT_NEAR(first, top + (300 - 60) * scale, 3);
    EXPECT_NEAR(last + 1, top + (372 - 60) * scale, 3);
}

TEST_F(Tracks, TimedOnTheOutputsPicturesAfterTheStartOffsetAndRateChange) {
    // 1.0 to 1.5 s after the source's start, on pictures 1001/30000 s apart,
    // both passes alike: from the output picture of 0.968 s, which shows the
    // source picture of 1.0 s, to that of 1.468 s, which shows the one of
    // 1.48 s.
    ExpectShownAt(offsetClip, "offset", {"--subtitles", "burn", "--framerate", "29.97", "--passes", "2"},
                  {{1.0 - 1001.0 / 30000, 1.5}}, {150, 240}, 1001.0 / 30000);
}

// Pictures that start a little after the sound: each output picture shows
// the source picture of its slot, 20 ms later than the slot's time, and
// the subtitles that picture's time falls in. Those of 1.02 to 2.02 s are
// on the output's pictures of 1.00 to 1.96 s, not one picture later.
TEST_F(Tracks, DrawnWithTheEventsOfThePicturesOwnTime) {
    const fs::path cue = Srt("late.srt", {"00:00:01,020 --> 00:00:02,020\nOn the picture"});
    const fs::path late = *dir / "late.mkv";
    MakeMedia({"-itsoffset", "0.02", "-i", grey.string(), "-i", grey.string(), "-i", cue.string(), "-map", "0:v",
               "-map", "1:a", "-map", "2", "-c:v", "copy", "-c:a", "copy", "-c:s", "srt"},
              late);
    ExpectShownAt(late, "late", {"--subtitles", "burn"}, {{1.0, 2.0}}, {150, 240});
}

TEST_F(Tracks, NothingToBurnIsTold) {
    std::string text;
    ASSERT_EQ(Convert(grey, "nothing-burn", {"--subtitles", "burn"}, &text), 0) << text;
    EXPECT_NE(text.find("grey.mkv: no subtitles to burn"), std::string::npos) << text;
    // Not when none were asked for, nor when there were some.
    ASSERT_EQ(Convert(grey, "nothing-none", {"--subtitles", "none"}, &text), 0) << text;
    EXPECT_EQ(text.find("no subtitles to burn"), std::string::npos) << text;
    ASSERT_EQ(Convert(srtClip, "something-burn", {"--subtitles", "burn"}, &text), 0) << text;
    EXPECT_EQ(text.find("no subtitles to burn"), std::string::npos) << text;
}

TEST_F(Tracks, NoneLeavesThePicturesAlone) {
    // The file with its subtitle streams and a subtitle file beside it gives
    // the same bytes as the same pictures and sound without them.
    fs::create_directories(*dir / "bare");
    const fs::path bare = *dir / "bare/pair.mkv";
    MakeMedia({"-i", pairClip.string(), "-map", "0:v", "-map", "0:a", "-c", "copy"}, bare);
    fs::create_directories(*dir / "dressed");
    const fs::path dressed = *dir / "dressed/pair.mkv";
    fs::copy_file(pairClip, dressed);
    fs::copy_file(*dir / "cues.srt", *dir / "dressed/pair.srt");
    ASSERT_EQ(Convert(bare, "bare", {}), 0);
    ASSERT_EQ(Convert(dressed, "dressed", {}), 0);
    ASSERT_EQ(Convert(bare, "bare-burn", {"--subtitles", "burn"}), 0);
    const std::string expected = ReadFile(Output(bare, "bare"));
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(ReadFile(Output(dressed, "dressed")) == expected);
    // Nothing to burn in: the same bytes too.
    EXPECT_TRUE(ReadFile(Output(bare, "bare-burn")) == expected);
}

TEST_F(Tracks, BadSubtitlesLeaveTheFileWithoutThemAndSaySo) {
    // A binary file named like the input's subtitles.
    fs::create_directories(*dir / "binary");
    const fs::path input = *dir / "binary/clip.mkv";
    fs::copy_file(grey, input);
    std::string noise(4096, '\0');
    uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    WriteFile(*dir / "binary/clip.srt", noise);
    std::string text;
    ASSERT_EQ(Convert(input, "binary", {"--subtitles", "burn"}, &text), 0) << text;
    EXPECT_NE(text.find("clip.mkv: without subtitles: clip.srt: not a subtitle file"), std::string::npos) << text;
    ASSERT_EQ(Convert(input, "binary-none", {}), 0);
    EXPECT_TRUE(ReadFile(Output(input, "binary")) == ReadFile(Output(input, "binary-none")));

    // A DVD subtitle stream whose first picture is damaged: left out, the
    // second still shown.
    std::string bytes = ReadFile(vobClip);
    int damaged = 0;
    for (size_t at = 0; at + 16 < bytes.size(); ++at) {
        if (bytes.compare(at, 4, std::string("\0\0\1\xBD", 4)) != 0) continue;
        const size_t payload = at + 9 + static_cast<uint8_t>(bytes[at + 8]);
        if (payload + 5 >= bytes.size() || static_cast<uint8_t>(bytes[payload]) != 0x20) continue;
        // The offset of the picture's control sequence, past its end.
        bytes[payload + 3] = '\xFF';
        bytes[payload + 4] = '\xFF';
        ++damaged;
        break;
    }
    ASSERT_EQ(damaged, 1);
    const fs::path broken = *dir / "broken.mpg";
    WriteFile(broken, bytes);
    ExpectShownAt(broken, "broken", {"--subtitles", "burn"}, {{1.8, 2.4}}, {150, 240}, 0.04, &text);
    EXPECT_NE(text.find("broken.mpg: 1 damaged subtitle packet left out"), std::string::npos) << text;
}

TEST_F(Tracks, SubtitleFileOptionTakesOneInput) {
    const fs::path cues = *dir / "cues.srt";
    std::string text;
    ASSERT_EQ(Convert(grey, "chosen", {"--subtitle-file", cues.string()}, &text), 0) << text;
    ASSERT_EQ(Convert(grey, "chosen-none", {}), 0);
    EXPECT_FALSE(ReadFile(Output(grey, "chosen")) == ReadFile(Output(grey, "chosen-none")));
    EXPECT_EQ(testing_support::RunProgram({PELICAST_CLI, "--subtitle-file", cues.string(), grey.string(),
                                           srtClip.string()},
                                          &text),
              2);
    EXPECT_NE(text.find("--subtitle-file takes a single input file"), std::string::npos) << text;
}

}  // namespace
