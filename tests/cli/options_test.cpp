/*
 * Tests the command-line layer for the iPod and PSP profiles. ParseArguments fills CliOptions from
 * the argument list. ApplyOptions then writes those into ConversionSettings that start from the
 * profile's defaults, ApplyRunOptions writes them into RunOptions, and ApplyTrackOptions writes
 * them into one file's TrackChoice; each returns nullopt or the refusal text. The helpers put
 * "parse: " before a parse refusal, so a case shows which stage refused. The last tests check
 * ExpandInputs and the progress text built by LiveLine, RunningLine, FileSecondsLeft and
 * ClockText.
 */
#include <gtest/gtest.h>

#include "cli/options.h"
#include "cli/progress_line.h"
#include "tests/support/test_support.h"

using namespace cli;

namespace {
std::optional<std::string> Apply(const settings::DeviceProfile& p, std::vector<std::string> args,
                                 settings::ConversionSettings& s) {
    CliOptions o;
    if (auto e = ParseArguments(p, args, o)) return "parse: " + *e;
    // s is reset to the profile's defaults only after parsing succeeds, so each call starts fresh
    // even when a test reuses s; a parse refusal leaves s as it was.
    s = settings::DefaultSettings(p);
    return ApplyOptions(p, o, s);
}

// How a run with `args` works, or the refusal.
std::optional<std::string> ApplyRun(const settings::DeviceProfile& p, std::vector<std::string> args,
                                    RunOptions& run) {
    CliOptions o;
    if (auto e = ParseArguments(p, args, o)) return "parse: " + *e;
    // run is not reset here: the callers pass a freshly built RunOptions, so after a refusal it
    // still holds its defaults.
    return ApplyRunOptions(o, run);
}
}  // namespace

TEST(CliOptions, ValuesBecomeSettingsPositions) {
    settings::ConversionSettings s;
    // Worked values: "h264-lc" is position 2 in H264|MPEG4|H264-LC, and 96 is position 3 in
    // 32|48|64|96|128|160. 2 passes give multipass 1, and the iPod size rounds up to a multiple of
    // 4, so 321x241 becomes 324x244.
    ASSERT_EQ(Apply(settings::IpodProfile(),
                    {"--format", "h264-lc", "--bitrate=1000", "--size", "321x241", "--framerate",
                     "29.97", "--passes", "2", "--display-aspect", "16:9", "--source-aspect",
                     "2.35:1", "--audio-bitrate", "96", "--channels", "1", "--samplerate", "44100",
                     "--flip", "a.avi"},
                    s),
              std::nullopt);
    EXPECT_EQ(s.format, 2);
    EXPECT_EQ(s.bitrate, 1000);
    EXPECT_EQ(s.width, 324);
    EXPECT_EQ(s.height, 244);
    EXPECT_EQ(s.framerate, 3);
    EXPECT_EQ(s.multipass, 1);
    EXPECT_EQ(s.displayAspectRatio, 1);
    EXPECT_EQ(s.sourceAspectRatio, 3);
    EXPECT_EQ(s.audioBitrate, 3);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.samplerate, 3);
    EXPECT_EQ(s.flip, 1);
    // The PSP rounds the size up to a multiple of 8, so 321x241 becomes 328x248. --quality is
    // accepted here with MPEG4, while H264 refuses it below.
    ASSERT_EQ(Apply(settings::PspProfile(), {"--size", "321x241", "--quality", "2", "--format", "MPEG4"}, s),
              std::nullopt);
    EXPECT_EQ(s.width, 328);
    EXPECT_EQ(s.height, 248);
    EXPECT_EQ(s.quality, 2);
}

TEST(CliOptions, RefusalsUseTheProfilesMessages) {
    // The bitrate range depends on profile and format: 50 to 768 for iPod H264, and 50 to 2500 for
    // iPod without --format and for every PSP case. An option of the other profile, such as
    // --samplerate on the PSP, fails while parsing as unknown.
    struct Case { bool psp; std::vector<std::string> args; std::string message; } cases[] = {
        {false, {"--format", "H264", "--bitrate", "800"}, "Bitrate must be between 50 and 768"},
        {false, {"--bitrate", "49"}, "Bitrate must be between 50 and 2500"},
        {true, {"--bitrate", "20"}, "Bitrate must be between 50 and 2500"},
        {true, {"--format", "MPEG4", "--bitrate", "99999"}, "Bitrate must be between 50 and 2500"},
        {true, {"--format", "H264", "--bitrate", "2501"}, "Bitrate must be between 50 and 2500"},
        {false, {"--format", "DIVX"}, "--format takes H264|MPEG4|H264-LC"},
        {false, {"--size", "big"}, "--size takes WxH, for example 320x240"},
        {false, {"--passes", "3"}, "--passes takes 1 or 2"},
        {false, {"--format", "H264", "--quality", "3"}, "--quality has no effect on H264"},
        {false, {"--audio-bitrate", "100"}, "--audio-bitrate takes 32|48|64|96|128|160"},
        {true, {"--samplerate", "48000"}, "parse: unknown option --samplerate"},
        {false, {"--copy-to-psp", "/mnt"}, "parse: unknown option --copy-to-psp"},
        {true, {"--copy-to-ipod", "/mnt"}, "parse: unknown option --copy-to-ipod"},
        {false, {"--bitrate"}, "parse: --bitrate needs a value"},
        {false, {"--audio-lang", "english"},
         "--audio-lang takes ISO 639-2 codes separated by commas, for example jpn,eng"},
        {true, {"--subtitle-lang", "eng,xx"},
         "--subtitle-lang takes ISO 639-2 codes separated by commas, for example eng,fre"},
        {false, {"--subtitles", "always"}, "--subtitles takes none|forced|burn"},
    };
    for (const auto& c : cases) {
        settings::ConversionSettings s;
        EXPECT_EQ(Apply(c.psp ? settings::PspProfile() : settings::IpodProfile(), c.args, s), c.message)
            << c.args[0];
    }
    settings::ConversionSettings s;
    // The upper bound is inclusive: 2500 is accepted on the PSP.
    EXPECT_EQ(Apply(settings::PspProfile(), {"--bitrate", "2500"}, s), std::nullopt);
    EXPECT_EQ(s.bitrate, 2500);
}

// A format that does not take the stored rate gets its own preselected
// entry, as the settings dialog gives it when the format changes.
TEST(CliOptions, AnotherFormatTakesItsOwnRateWhenTheStoredOneDoesNotFit) {
    struct Case { int32_t stored; std::vector<std::string> args; int32_t bitrate; } cases[] = {
        {2000, {"--format", "H264"}, 2},     // typed for MPEG4, above H264's 768
        {9, {"--format", "H264-LC"}, 5},     // 2500 kbps, beyond the list H264-LC offers
        {700, {"--format", "H264"}, 700},    // within H264's limits: kept
        {2000, {"--format", "H264", "--bitrate", "300"}, 300},
    };
    for (const Case& c : cases) {
        CliOptions o;
        ASSERT_EQ(ParseArguments(settings::IpodProfile(), c.args, o), std::nullopt);
        settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
        // The stored value is set after the defaults, as if left from an earlier run; the last
        // case shows that an explicit --bitrate wins over any replacement.
        s.bitrate = c.stored;
        EXPECT_EQ(ApplyOptions(settings::IpodProfile(), o, s), std::nullopt) << c.stored;
        EXPECT_EQ(s.bitrate, c.bitrate) << c.stored;
    }
}

TEST(CliOptions, TracksBecomeSettingsAndEachFilesChoice) {
    settings::ConversionSettings s;
    ASSERT_EQ(Apply(settings::PspProfile(),
                    {"--audio-lang", "JPN,ger", "--subtitles", "Forced", "--subtitle-lang=eng"}, s),
              std::nullopt);
    // Language codes are lowercased and split on commas, the mode is matched without regard to
    // case, and the "--option=value" form works like two arguments.
    EXPECT_EQ(s.audioLanguage, (std::vector<std::string>{"jpn", "ger"}));
    EXPECT_EQ(s.subtitles, media::SubtitleMode::Forced);
    EXPECT_EQ(s.subtitleLanguage, (std::vector<std::string>{"eng"}));

    testing_support::TempDir dir;
    testing_support::WriteFile(dir / "a.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    // Parses with the iPod profile, then applies the track options for `inputs` files; an empty
    // string means accepted.
    auto choice = [&](std::vector<std::string> args, size_t inputs, media::TrackChoice* out) {
        CliOptions o;
        if (auto e = ParseArguments(settings::IpodProfile(), args, o)) return "parse: " + *e;
        return ApplyTrackOptions(o, inputs, *out).value_or("");
    };
    media::TrackChoice c;
    // Track numbers count from 1, so "--audio-track 0" is refused.
    EXPECT_EQ(choice({"--audio-track", "2", "--subtitle-file", (dir / "a.srt").string()}, 1, &c), "");
    EXPECT_EQ(c.soundTrack, 2);
    EXPECT_EQ(c.subtitles, media::TrackChoice::Subtitles::File);
    EXPECT_EQ(c.subtitleFile, (dir / "a.srt").string());
    EXPECT_EQ(choice({"--audio-track", "0"}, 1, &c), "--audio-track takes a number from 1");
    // A subtitle file is refused when two inputs are given.
    EXPECT_EQ(choice({"--subtitle-file", (dir / "a.srt").string()}, 2, &c),
              "--subtitle-file takes a single input file");
    // A missing subtitle file is refused with the system's error text after its path.
    EXPECT_EQ(choice({"--subtitle-file", (dir / "b.srt").string()}, 1, &c),
              "--subtitle-file " + (dir / "b.srt").string() + ": No such file or directory");
}

TEST(CliOptions, Volume) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> refusal;
        int32_t volume;
    } cases[] = {
        {{}, std::nullopt, 0},
        {{"--volume", "even"}, std::nullopt, 1},
        {{"--volume=Same"}, std::nullopt, 0},
        {{"--volume", "loud"}, "--volume takes same|even", 0},
    };
    for (const auto& c : cases) {
        settings::ConversionSettings s;
        s.volume = 0;
        // "same" gives 0 and "even" gives 1, with case ignored; without --volume the value is 0.
        EXPECT_EQ(Apply(settings::IpodProfile(), c.args, s), c.refusal);
        if (!c.refusal) {
            EXPECT_EQ(s.volume, c.volume);
        }
    }
}

TEST(CliOptions, DeinterlaceAndCrop) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> refusal;
        int32_t deinterlace, crop;
        std::optional<media::Bands> edges;
    } cases[] = {
        {{}, std::nullopt, 0, 0, std::nullopt},
        {{"--deinterlace", "ON", "--crop", "off"}, std::nullopt, 1, 1, std::nullopt},
        {{"--deinterlace=off", "--crop=Auto"}, std::nullopt, 2, 0, std::nullopt},
        {{"--crop", "0:0:240:240"}, std::nullopt, 0, 0, media::Bands{0, 0, 240, 240}},
        {{"--crop", "8:6:4:2"}, std::nullopt, 0, 0, media::Bands{8, 6, 4, 2}},
        {{"--deinterlace", "yes"}, "--deinterlace takes auto|on|off", 0, 0, std::nullopt},
        {{"--crop", "1:0:0:0"}, "--crop takes auto|off|T:B:L:R (even numbers of pixels)", 0, 0, std::nullopt},
        {{"--crop", "0:0:-2:0"}, "--crop takes auto|off|T:B:L:R (even numbers of pixels)", 0, 0, std::nullopt},
        {{"--crop", "0:0:2"}, "--crop takes auto|off|T:B:L:R (even numbers of pixels)", 0, 0, std::nullopt},
        {{"--crop", "0:0:2:2:2"}, "--crop takes auto|off|T:B:L:R (even numbers of pixels)", 0, 0, std::nullopt},
        {{"--crop", "0::2:2"}, "--crop takes auto|off|T:B:L:R (even numbers of pixels)", 0, 0, std::nullopt},
    };
    // Deinterlace maps auto, on, off to 0, 1, 2, and crop maps auto, off to 0, 1. T:B:L:R edges
    // keep crop at 0 and fill cropEdges. Odd or negative numbers, a wrong count or an empty field
    // are refused.
    for (const auto& c : cases) {
        settings::ConversionSettings s;
        EXPECT_EQ(Apply(settings::IpodProfile(), c.args, s), c.refusal);
        // Settings are compared only for accepted cases.
        if (c.refusal) continue;
        EXPECT_EQ(s.deinterlace, c.deinterlace);
        EXPECT_EQ(s.crop, c.crop);
        EXPECT_EQ(s.cropEdges, c.edges);
    }
}

TEST(CliOptions, EncoderThreadsAreAutomaticOrACount) {
    const std::string refusal = "--encoder-threads takes auto or 1 to 64";
    // 1 and 64 are both accepted, while absent or "auto" in any case gives 0. Empty text, a
    // trailing letter, 0, 65 and negatives are refused and leave the count at 0.
    struct Case { std::vector<std::string> args; std::optional<std::string> refusal; int32_t threads; } cases[] = {
        {{}, std::nullopt, 0},
        {{"--encoder-threads", "auto"}, std::nullopt, 0},
        {{"--encoder-threads=Auto"}, std::nullopt, 0},
        {{"--encoder-threads", "1"}, std::nullopt, 1},
        {{"--encoder-threads=64"}, std::nullopt, 64},
        {{"--encoder-threads", "0"}, refusal, 0},
        {{"--encoder-threads", "65"}, refusal, 0},
        {{"--encoder-threads", "-2"}, refusal, 0},
        {{"--encoder-threads", "2x"}, refusal, 0},
        {{"--encoder-threads", ""}, refusal, 0},
    };
    for (const auto& c : cases) {
        RunOptions run;
        EXPECT_EQ(ApplyRun(settings::IpodProfile(), c.args, run), c.refusal) << testing::PrintToString(c.args);
        EXPECT_EQ(run.encoderThreads, c.threads) << testing::PrintToString(c.args);
    }
}

TEST(CliOptions, JobsAreHalfTheProcessorsOrACount) {
    const std::string refusal = "--jobs takes auto or 1 to 1024";
    // Absent gives 1 and "auto" gives 0; -j is the short form, and 1024 is the upper bound, so 99
    // passes and 1025 is refused.
    struct Case { std::vector<std::string> args; std::optional<std::string> refusal; int32_t jobs; } cases[] = {
        {{}, std::nullopt, 1},
        {{"--jobs", "0"}, refusal, 1},
        {{"--jobs", "1"}, std::nullopt, 1},
        {{"-j", "2"}, std::nullopt, 2},
        {{"--jobs=auto"}, std::nullopt, 0},
        {{"--jobs", "99"}, std::nullopt, 99},
        {{"--jobs", "text"}, refusal, 1},
        {{"--jobs", "1025"}, refusal, 1},
    };
    for (const auto& c : cases) {
        RunOptions run;
        EXPECT_EQ(ApplyRun(settings::PspProfile(), c.args, run), c.refusal) << testing::PrintToString(c.args);
        EXPECT_EQ(run.jobs, c.jobs) << testing::PrintToString(c.args);
    }
}

TEST(CliOptions, FoldersGiveTheirDirectEntries) {
    testing_support::TempDir dir;
    testing_support::WriteFile(dir / "a.avi", "x");
    testing_support::WriteFile(dir / ".hidden.avi", "x");
    std::filesystem::create_directory(dir / "sub");
    testing_support::WriteFile(dir / "sub" / "deep.avi", "x");
    // Only direct entries come from a folder: the hidden file, the "sub" folder and sub/deep.avi
    // are not listed from it. The file named on its own keeps its place first.
    std::vector<std::string> files = ExpandInputs({(dir / "sub" / "deep.avi").string(), dir.path().string()});
    EXPECT_EQ(files, (std::vector<std::string>{(dir / "sub" / "deep.avi").string(), (dir / "a.avi").string()}));
}

TEST(CliProgress, LiveLineAndTimeLeft) {
    LiveState s;
    s.position = 0;
    s.count = 3;
    s.name = "clip.avi";
    s.detail.percent = 25;
    s.detail.passesLeft = 1;
    // Worked numbers: 5 s of media took 2.5 s, so the rest, 15 s at twice real time, takes 7.5 s.
    // The speed is 125 frames / 2.5 s = 50.0 fps.
    s.detail.reachedTicks = 50'000'000;    // 5 s of a 20 s file
    s.detail.durationTicks = 200'000'000;
    s.detail.framesOut = 125;
    s.passSeconds = 2.5;                   // twice real time
    s.batchSecondsLeft = 37.5;             // the engine's estimate
    EXPECT_EQ(*FileSecondsLeft(s), 7.5);
    // 7.5 s is shown as 0:08 and 37.5 s as 0:38.
    EXPECT_EQ(LiveLine(s), "(1/3)  clip.avi  25%  50.0 fps  0:08 left  batch 0:38 left");
    s.batchSecondsLeft.reset();
    EXPECT_EQ(LiveLine(s), "(1/3)  clip.avi  25%  50.0 fps  0:08 left  batch --:-- left");
    // A second whole pass is 20 s of media at twice real time, 10 s, and the rest of this pass is
    // 7.5 s, so 17.5 s in all.
    s.detail.passesLeft = 2;
    s.passes = 2;
    EXPECT_EQ(*FileSecondsLeft(s), 17.5);  // the rest of this pass and a whole second pass
    // 3725 s is 1 h 2 min 5 s; hours show only when there are any, as "0:08" above shows.
    EXPECT_EQ(ClockText(3725.0), "1:02:05");
    EXPECT_EQ(ClockText(std::nullopt), "--:--");
}

TEST(CliProgress, SeveralFilesShareTheLineAndFitTheTerminal) {
    LiveState a;
    a.position = 0;
    a.count = 12;
    a.name = "The Long Season, Episode 01.mkv";
    a.detail.percent = 42;
    LiveState b = a;
    b.position = 2;
    b.name = "Épisode 03 – fin.mkv";
    b.detail.percent = 7;
    // Width 0 sets no limit: each file's position, name and percent are joined by "  |  ", and the
    // batch estimate comes once at the end.
    EXPECT_EQ(RunningLine({a, b}, 95.0, 0),
              "(1/12)  The Long Season, Episode 01.mkv  42%  |  (3/12)  Épisode 03 – fin.mkv  7%  |  batch 1:35 left");
    // A name too long loses its middle, not its end; the shorter one is kept
    // whole, and the last column stays free.
    EXPECT_EQ(RunningLine({a, b}, 95.0, 100),
              "(1/12)  The Long Seas...pisode 01.mkv  42%  |  (3/12)  Épisode 03 – fin.mkv  7%  |  batch 1:35 left");
    // Too narrow for both: the line is cut at the terminal's edge.
    EXPECT_EQ(RunningLine({a, b}, std::nullopt, 40), "(1/12)  The L....mkv  42%  |  (3/12)  É");
    // One file running has the whole line to itself.
    LiveState alone = a;
    alone.batchSecondsLeft = 95.0;
    // a has no batch estimate of its own, so the result equals LiveLine with 95 s filled in. The
    // width of 40 that cut the two-file line does not shorten it.
    EXPECT_EQ(RunningLine({a}, 95.0, 40), LiveLine(alone));
}
