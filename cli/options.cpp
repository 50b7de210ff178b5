/*
 * Turns the words of a command line into the settings of one run. OptionsOf builds, for a device
 * profile, a table of OptionInfo entries that gives both the help text and the spellings
 * ParseArguments accepts. ParseArguments checks only option names and whether a value is present,
 * and stores each raw value in CliOptions through the entry's member pointer. ApplyOptions,
 * ApplyTrackOptions, ApplyRunOptions and ApplyFactOptions then check those strings and write them
 * into their targets, returning the first refusal text. The word lists built here give the help
 * and the refusal messages alike, so both name the same choices.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <filesystem>

#include "batch/batch_jobs.h"
#include "batch/folder_files.h"
#include "convert/name_parse.h"
#include "settings/track_settings.h"
#include "source/input_file.h"

namespace cli {

namespace {

// Upper bounds checked by ApplyRunOptions and ApplyTrackOptions; the first is also printed in the
// help of --encoder-threads.
constexpr int64_t kMostEncoderThreads = 64;
constexpr int64_t kMostJobs = 1024;
constexpr int64_t kMostTrackNumber = 1024;

// Decides which copy option the table holds and whether --samplerate is offered at all.
bool IsPsp(const settings::DeviceProfile& p) { return p.kind == settings::DeviceKind::Psp; }

// The whole text must be a decimal integer: from_chars stops at the first non-digit, so "12x"
// fails the end check. An empty text, a leading '+' or space, and a number beyond int64_t also
// fail. A leading '-' is read, so callers check the lower bound themselves.
std::optional<int64_t> Number(const std::string& text) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Case-insensitive comparison, one byte at a time; the cast to unsigned char keeps tolower defined
// for bytes above 127. Both texts are taken by value so they can be lowered in place.
bool SameText(std::string a, std::string b) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    return lower(std::move(a)) == lower(std::move(b));
}

// Position of `text` in a list of choices, or nullopt.
template <typename List>
std::optional<int32_t> Choice(const List& list, const std::string& text) {
    // std::size lets this take both C arrays and std::array. The result is a position, not a
    // value: with {"1", "2"}, "2" gives 1.
    for (size_t i = 0; i < std::size(list); ++i)
        if (SameText(list[i], text)) return static_cast<int32_t>(i);
    return std::nullopt;
}

// "auto" (0) or a count from 1 to `most`.
std::optional<int32_t> AutoOrCount(const std::string& text, int64_t most) {
    // "AUTO" is accepted too. With most = 64, "64" gives 64, while "0" and "65" give nothing, so 0
    // can only mean auto.
    if (SameText(text, "auto")) return 0;
    const std::optional<int64_t> n = Number(text);
    if (!n || *n < 1 || *n > most) return std::nullopt;
    return static_cast<int32_t>(*n);
}

// "T:B:L:R": four even numbers of pixels, none negative.
std::optional<media::Bands> CropEdges(const std::string& text) {
    // Example: "8:8:0:0" gives top 8, bottom 8, left 0 and right 0. The cap of INT32_MAX / 4 keeps
    // even the sum of all four edges within int32_t.
    int32_t edges[4] = {};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        // The first three fields end at the next colon and the last runs to the end of the text.
        // "8:8:0:0:2" therefore leaves "0:2" as the last field, which Number refuses.
        const size_t end = i < 3 ? text.find(':', at) : text.size();
        // Fewer than three colons, as in "8:8:0", leaves no colon for the third field.
        if (end == std::string::npos) return std::nullopt;
        const std::optional<int64_t> n = Number(text.substr(at, end - at));
        if (!n || *n < 0 || *n % 2 != 0 || *n > INT32_MAX / 4) return std::nullopt;
        edges[i] = static_cast<int32_t>(*n);
        at = end + 1;
    }
    return media::Bands{edges[0], edges[1], edges[2], edges[3]};
}

// Joins the items with "|", so the help and refusals show the choices exactly as the list spells
// them.
template <typename List>
std::string Joined(const List& list) {
    std::string out;
    for (const auto& item : list) out += (out.empty() ? "" : "|") + std::string(item);
    return out;
}

// The words the command line takes for one of the settings' lists of
// texts: "auto|on|off" for "Auto", "On", "Off".
template <typename List>
std::string Words(const List& list) {
    // Help shows lowercase words; Choice still accepts any case, so "Auto" and "auto" both match.
    std::string out = Joined(list);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// "same|23.97|25|29.97": the first of the frame rates keeps the source's.
std::string FrameRateWords() {
    // Entry 0 is spelt "same" instead of its own text. FrameRateOf maps "same" to that entry.
    std::string out = "same";
    for (size_t i = 1; i < settings::kFrameRateTexts.size(); ++i) out += "|" + std::string(settings::kFrameRateTexts[i]);
    return out;
}

// "same" gives 0; any other text gives its position in kFrameRateTexts. The text of entry 0 itself
// also matches there.
std::optional<int32_t> FrameRateOf(const std::string& text) {
    if (SameText(text, "same")) return 0;
    return Choice(settings::kFrameRateTexts, text);
}

// The help lists rates in kbit/s, while ApplyOptions stores a rate's position in the table.
std::string AudioBitrateWords() {
    std::string out;
    for (int32_t kbps : settings::kAudioBitrateTable) out += (out.empty() ? "" : "|") + std::to_string(kbps);
    return out;
}

// The profile's sample rates, "same" for the source's.
std::string SampleRateWords(const settings::DeviceProfile& p) {
    // A 0 in the profile's list keeps the source's rate and is shown as "same"; ApplyOptions reads
    // it back the same way.
    std::string out;
    for (int32_t v : p.sampleRateValues) out += (out.empty() ? "" : "|") + (v == 0 ? std::string("same") : std::to_string(v));
    return out;
}

}  // namespace

// Help strings are filled in from the profile. The formats come from its list, --quality names
// only the formats that have qualityUsable set, and the bit-rate limits run from kBitrateThreshold
// to each format's typedBitrateMax. The order of the table is the order of the help.
std::vector<OptionInfo> OptionsOf(const settings::DeviceProfile& p) {
    std::string formats, tunable, limits;
    for (const auto& f : p.formats) {
        formats += (formats.empty() ? "" : "|") + std::string(f.name);
        if (f.qualityUsable) tunable += (tunable.empty() ? "" : ", ") + std::string(f.name);
        limits += (limits.empty() ? "" : ", ") + std::string(f.name) + " " +
                  std::to_string(settings::kBitrateThreshold) + " to " + std::to_string(f.typedBitrateMax);
    }
    using O = CliOptions;
    // An entry with a value pointer takes a value, and one with a flag pointer is a switch. The
    // trailing true marks a value that names a file or folder, which ParseArguments refuses when
    // empty.
    std::vector<OptionInfo> options = {
        {"--output", "-o", "DIR", "output folder for this run (created when missing)", &O::outputFolder, nullptr,
         true},
        {"--settings", "", "FILE",
         "settings file to read instead of the program's own; it must be a readable regular file of at most 1 MiB",
         &O::settingsFile, nullptr, true},
        {"--format", "", formats, "video format", &O::format},
        {"--bitrate", "", "KBPS", "video bit rate in kbit/s, within the format's limits (" + limits + ")",
         &O::bitrate},
        {"--size", "", "WxH",
         "frame size, for example " + settings::ResolutionText(p.defaults.width, p.defaults.height) +
             ", each number raised to a multiple of " + std::to_string(p.sizeStep) + "; from " +
             settings::ResolutionText(settings::kSmallestSize.width, settings::kSmallestSize.height) + " to " +
             settings::ResolutionText(settings::kLargestSize.width, settings::kLargestSize.height),
         &O::size},
        {"--framerate", "", FrameRateWords(),
         "frame rate; same keeps the source's, divided down to 30 or below when faster (50 gives 25)",
         &O::framerate},
        {"--passes", "", "1|2", "encoding passes", &O::passes},
        {"--display-aspect", "", Joined(settings::kDisplayAspectTexts), "shape of the player's screen",
         &O::displayAspect},
        {"--source-aspect", "", Joined(settings::kSourceAspectTexts),
         "shape of the whole source picture, used when the file does not state it; a crop keeps the "
         "shape of its pixels (a 16:9 picture cropped to its middle three quarters is 4:3)",
         &O::sourceAspect},
        {"--deinterlace", "", Words(settings::kDeinterlaceTexts),
         "interlaced pictures: auto (the default) deinterlaces the pictures the file marks as "
         "interlaced, or all of them when a look at the pictures finds an unmarked file interlaced, "
         "and turns telecined film back into its 23.976 pictures a second; on deinterlaces every "
         "picture; off leaves them as they are",
         &O::deinterlace},
        {"--crop", "", Words(settings::kCropTexts) + "|T:B:L:R",
         "black borders inside the picture: auto (the default) cuts off the borders that are black "
         "in pictures all over the file, so that the picture, not its borders, is fitted to the "
         "screen; off keeps the whole picture; T:B:L:R cuts that many pixels (even numbers) off the "
         "top, bottom, left and right, checked against each input's picture before anything is "
         "converted",
         &O::crop},
        {"--quality", "", "0-6", "encoding quality from None (0) to Ultra High (6); " + tunable + " only",
         &O::quality},
        {"--flip", "", "", "turn the picture upside down", nullptr, &O::flip},
        {"--audio-bitrate", "", AudioBitrateWords(), "sound bit rate in kbit/s", &O::audioBitrate},
        {"--channels", "", "1|2",
         "sound channels; more than two in the source are mixed to two with the centre and surround "
         "channels 3 dB down and the LFE left out, the peaks of the mix held below full scale by a limiter",
         &O::channels},
        {"--volume", "", Words(settings::kVolumeTexts),
         "loudness: same (the default) keeps the source's; even brings every file to the same loudness "
         "(EBU R128, -16 LUFS, true peaks at most -1.5 dBTP), measured over the whole sound in the first "
         "pass when there are two",
         &O::volume},
        {"--audio-lang", "", "LIST",
         "preferred sound languages, ISO 639-2 codes in order (jpn,eng): the first that a sound track is "
         "tagged with wins; without a match the track marked default, then the first",
         &O::audioLanguage},
        {"--audio-track", "", "N", "the N-th sound track of every input (from 1); a file with fewer fails",
         &O::audioTrack},
        {"--subtitles", "", Words(settings::kSubtitleModeTexts),
         "subtitles drawn into the picture: none (the default), only those meant to be shown always, or one "
         "track (a subtitle file beside the input named after it first)",
         &O::subtitles},
        {"--subtitle-lang", "", "LIST", "preferred subtitle languages, as for --audio-lang", &O::subtitleLanguage},
        {"--subtitle-file", "", "FILE", "the subtitles to draw into the picture (a single input only)",
         &O::subtitleFile},
    };
    // The PSP program gets --copy-to-psp and no --samplerate. An option missing from this table is
    // refused by ParseArguments as unknown.
    if (IsPsp(p))
        options.push_back({"--copy-to-psp", "", "DIR",
                           "after the batch, copy the converted files to a PSP mounted at DIR",
                           &O::copyToPsp, nullptr, true});
    else
        options.push_back({"--samplerate", "", SampleRateWords(p),
                           "sound sample rate in Hz; same keeps the source's", &O::samplerate});
    // Tested a second time so that --copy-to-ipod follows --samplerate in the help.
    if (!IsPsp(p))
        options.push_back({"--copy-to-ipod", "", "DIR",
                           "after the batch, add the converted files to the iPod mounted at DIR "
                           "(to its own database, beside what it holds)",
                           &O::copyToIpod, nullptr, true});
    options.push_back({"--title", "", "TEXT",
                       "the title the file carries, instead of its source's title or its name (one input "
                       "file only). For discs (DVD folders and images) it chooses their titles instead: main "
                       "(the default: the longest), all, episodes (titles over 10 minutes within a quarter "
                       "of each other's length) or title numbers (2 or 1,3)",
                       &O::title});
    options.push_back({"--list-titles", "", "",
                       "list each disc's titles (number, length, chapters, sound and subtitle languages) "
                       "and convert nothing",
                       nullptr, &O::listTitles});
    options.push_back({"--show", "", "TEXT",
                       "the TV show the file is an episode of; with --episode the file is that episode "
                       "(one input file only)",
                       &O::show});
    options.push_back({"--season", "", "N", "the episode's season, 0 to " + std::to_string(engine::kMostSeason) +
                                                 " (one input file only)",
                       &O::season});
    options.push_back({"--episode", "", "N", "the episode's number, 1 to " +
                                                  std::to_string(engine::kMostEpisode) + " (one input file only)",
                       &O::episode});
    options.push_back({"--no-tags", "", "",
                       "write nothing about the files into them: no title, show, episode or picture (the "
                       "PSP's thumbnail shows the first picture)",
                       nullptr, &O::noTags});
    // kPeakBytesOfOneJob >> 20 turns bytes into MiB, rounding down.
    options.push_back({"--jobs", "-j", "N|auto",
                       "files converted at once (default 1; auto: half the processors), the result "
                       "lines still in the order of the inputs. Several files take several times the "
                       "memory: N is cut so that N times the most one file takes (" +
                           std::to_string(engine::kPeakBytesOfOneJob >> 20) +
                           " MiB) stays under half of the available memory",
                       &O::jobs});
    options.push_back({"--encoder-threads", "", "auto|1-" + std::to_string(kMostEncoderThreads),
                       "threads of the video encoder; auto (the default) fits the processors (shared "
                       "out among the --jobs), 1 gives the same bytes on every run and machine",
                       &O::encoderThreads});
    options.push_back({"--quiet", "-q", "", "print only the result lines, and why a file failed or what it went without", nullptr, &O::quiet});
    options.push_back({"--help", "-h", "", "print this help and exit", nullptr, &O::help});
    options.push_back({"--version", "", "", "print the version and exit", nullptr, &O::version});
    return options;
}

// The profile is not used: both programs answer the same two keys.
std::vector<KeyInfo> KeysOf(const settings::DeviceProfile&) {
    return {
        {"Ctrl+Z", "pauses the conversion (the shell's job control); fg, bg or a SIGCONT goes on. "
                   "The time left does not count the pause."},
        {"Ctrl+C", "stops: each running file in its last pass ends as a shorter, playable MP4 (one "
                   "in the first of two passes leaves none) and no further file starts; a second "
                   "Ctrl+C ends the program at once."},
    };
}

std::optional<std::string> ParseArguments(const settings::DeviceProfile& profile,
                                          const std::vector<std::string>& args, CliOptions& o) {
    // Rebuilt on each call from the same profile, so parsing accepts exactly what the help lists.
    const std::vector<OptionInfo> options = OptionsOf(profile);
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Checked before anything else, so an empty argument is refused even after "--".
        if (arg.empty()) return std::string("an empty argument names no file");
        // A word not starting with '-', a lone "-", or anything after "--" is an input, so "-- -x"
        // names a file called -x.
        if (optionsEnd || arg[0] != '-' || arg == "-") {
            o.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") { optionsEnd = true; continue; }
        std::optional<std::string> value;
        // Only long options split at the first '=': "--title=a=b" gives the value "a=b", while
        // "-o=dir" stays whole and is refused as unknown.
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.erase(eq);
        }
        const OptionInfo* match = nullptr;
        for (const OptionInfo& option : options)
            if (arg == option.name || (!option.shortName.empty() && arg == option.shortName)) match = &option;
        if (!match) return "unknown option " + arg;
        // A switch given twice just stays on; "--quiet=yes" is refused.
        if (match->flag) {
            if (value) return arg + " takes no value";
            o.*(match->flag) = true;
            continue;
        }
        // The next argument is taken whatever it looks like: "-o --quiet" makes "--quiet" the
        // output folder.
        if (!value) {
            if (i + 1 >= args.size()) return arg + " needs a value";
            value = args[++i];
        }
        if (match->names && value->empty()) return arg + " needs a name, not an empty one";
        // An option given again overwrites its earlier value.
        o.*(match->value) = *value;
    }
    return std::nullopt;
}

std::optional<std::string> ApplyOptions(const settings::DeviceProfile& p, const CliOptions& o,
                                        settings::ConversionSettings& s) {
    // Only the options given change `s`; everything else keeps the value read from the settings.
    // The format comes first because the bit rate and quality are checked against it.
    if (o.format) {
        std::optional<int32_t> f;
        for (size_t i = 0; i < p.formats.size(); ++i)
            if (SameText(p.formats[i].name, *o.format)) f = static_cast<int32_t>(i);
        if (!f) {
            std::vector<std::string> names;
            for (const auto& e : p.formats) names.emplace_back(e.name);
            return "--format takes " + Joined(names);
        }
        s.format = *f;
    }
    // The format in force, whether it came from --format or from the stored settings.
    const settings::FormatEntry& format = settings::FormatOf(p, s.format);
    // CheckTypedBitrate returns the profile's own message for a rate outside the format's limits.
    if (o.bitrate) {
        std::optional<int64_t> kbps = Number(*o.bitrate);
        if (!kbps) return "--bitrate takes a number of kbps";
        if (auto refusal = settings::CheckTypedBitrate(p, s.format, *kbps)) return *refusal;
        s.bitrate = static_cast<int32_t>(*kbps);
    } else if (!settings::BitrateFits(p, s.format, s.bitrate)) {
        // Another format than the stored one: its preselected rate, as the
        // settings dialog gives when the format changes.
        s.bitrate = format.bitratePreselected;
    }
    if (o.size) {
        settings::Size size = settings::ResolutionFromText(p, *o.size);
        // A non-positive width or height means the text was not read as a size.
        if (size.width <= 0 || size.height <= 0) return "--size takes WxH, for example 320x240";
        if (auto refusal = settings::CheckSize(size)) return *refusal;
        s.width = size.width;
        s.height = size.height;
    }
    if (o.framerate) {
        auto r = FrameRateOf(*o.framerate);
        if (!r) return "--framerate takes " + FrameRateWords();
        s.framerate = *r;
    }
    if (o.passes) {
        // The stored value is the position: "1" stores 0 in multipass and "2" stores 1.
        const char* passes[] = {"1", "2"};
        auto n = Choice(passes, *o.passes);
        if (!n) return "--passes takes 1 or 2";
        s.multipass = *n;
    }
    if (o.displayAspect) {
        auto a = Choice(settings::kDisplayAspectTexts, *o.displayAspect);
        if (!a) return "--display-aspect takes " + Joined(settings::kDisplayAspectTexts);
        s.displayAspectRatio = *a;
    }
    if (o.sourceAspect) {
        auto a = Choice(settings::kSourceAspectTexts, *o.sourceAspect);
        if (!a) return "--source-aspect takes " + Joined(settings::kSourceAspectTexts);
        s.sourceAspectRatio = *a;
    }
    if (o.deinterlace) {
        auto d = Choice(settings::kDeinterlaceTexts, *o.deinterlace);
        if (!d) return "--deinterlace takes " + Words(settings::kDeinterlaceTexts);
        s.deinterlace = *d;
    }
    if (o.crop) {
        // A word such as auto or off drops any stored edges. Explicit edges leave s.crop as it
        // was.
        if (auto c = Choice(settings::kCropTexts, *o.crop)) {
            s.crop = *c;
            s.cropEdges.reset();
        } else if (std::optional<media::Bands> edges = CropEdges(*o.crop)) {
            s.cropEdges = edges;
        } else {
            return "--crop takes " + Words(settings::kCropTexts) + "|T:B:L:R (even numbers of pixels)";
        }
    }
    if (o.quality) {
        std::optional<int64_t> q = Number(*o.quality);
        // The range is checked before the format, so an out-of-range number is refused with that
        // message whatever the format.
        if (!q || *q < 0 || *q >= static_cast<int64_t>(settings::kQualityTexts.size()))
            return "--quality takes 0 to 6";
        if (!format.qualityUsable) return std::string("--quality has no effect on ") + format.name;
        s.quality = static_cast<int32_t>(*q);
    }
    // The switch only turns flipping on; without it the stored value stays.
    if (o.flip) s.flip = 1;
    if (o.audioBitrate) {
        std::optional<int64_t> kbps = Number(*o.audioBitrate);
        // Number is matched against the kbps values, and the position of the match is stored. A
        // text that is not a number ends at end() and is refused.
        auto it = kbps ? std::find(settings::kAudioBitrateTable.begin(), settings::kAudioBitrateTable.end(), *kbps)
                       : settings::kAudioBitrateTable.end();
        if (it == settings::kAudioBitrateTable.end()) return "--audio-bitrate takes " + AudioBitrateWords();
        s.audioBitrate = static_cast<int32_t>(it - settings::kAudioBitrateTable.begin());
    }
    if (o.channels) {
        // The channel count is stored as itself, not as a position in a list.
        if (*o.channels == "1") s.channels = 1;
        else if (*o.channels == "2") s.channels = 2;
        else return "--channels takes 1 or 2";
    }
    if (o.volume) {
        auto v = Choice(settings::kVolumeTexts, *o.volume);
        if (!v) return "--volume takes " + Words(settings::kVolumeTexts);
        s.volume = *v;
    }
    // Offered only where the table holds --samplerate, so on the PSP this stays empty. "same"
    // matches the 0 entry, and other rates need their exact decimal text: "44100" matches but
    // "044100" does not.
    if (o.samplerate) {
        std::optional<int32_t> position;
        for (size_t i = 0; i < p.sampleRateValues.size(); ++i) {
            const int32_t v = p.sampleRateValues[i];
            if ((v == 0 && SameText(*o.samplerate, "same")) || (v != 0 && *o.samplerate == std::to_string(v)))
                position = static_cast<int32_t>(i);
        }
        if (!position) return "--samplerate takes " + SampleRateWords(p);
        s.samplerate = *position;
    }
    if (o.audioLanguage) {
        // The text is checked first, then stored in the form LanguageList returns.
        if (!settings::IsLanguageList(*o.audioLanguage))
            return "--audio-lang takes ISO 639-2 codes separated by commas, for example jpn,eng";
        s.audioLanguage = settings::LanguageList(*o.audioLanguage);
    }
    if (o.subtitles) {
        const std::optional<media::SubtitleMode> mode = settings::SubtitleModeOf(*o.subtitles);
        if (!mode) return "--subtitles takes " + Words(settings::kSubtitleModeTexts);
        s.subtitles = *mode;
    }
    if (o.subtitleLanguage) {
        if (!settings::IsLanguageList(*o.subtitleLanguage))
            return "--subtitle-lang takes ISO 639-2 codes separated by commas, for example eng,fre";
        s.subtitleLanguage = settings::LanguageList(*o.subtitleLanguage);
    }
    return std::nullopt;
}

std::optional<std::string> ApplyTrackOptions(const CliOptions& o, size_t inputCount, media::TrackChoice& choice) {
    // The track number is stored from 1, as typed; 0 and numbers above kMostTrackNumber are
    // refused.
    if (o.audioTrack) {
        const std::optional<int64_t> n = Number(*o.audioTrack);
        if (!n || *n < 1 || *n > kMostTrackNumber) return "--audio-track takes a number from 1";
        choice.soundTrack = static_cast<int32_t>(*n);
    }
    if (o.subtitleFile) {
        if (inputCount != 1) return "--subtitle-file takes a single input file";
        // The file is checked before its path is stored. The path is made absolute so that it
        // names the same file whatever the working folder is later.
        if (const media::Result refusal = source::InputFileRefusal(*o.subtitleFile); !refusal.ok())
            return "--subtitle-file " + *o.subtitleFile + ": " + refusal.reason;
        choice.subtitles = media::TrackChoice::Subtitles::File;
        choice.subtitleFile = std::filesystem::absolute(*o.subtitleFile).string();
    }
    return std::nullopt;
}

// "auto" stores 0, which RunOptions reads as fitted to the processors.
std::optional<std::string> ApplyRunOptions(const CliOptions& o, RunOptions& run) {
    if (o.encoderThreads) {
        const std::optional<int32_t> n = AutoOrCount(*o.encoderThreads, kMostEncoderThreads);
        if (!n) return "--encoder-threads takes auto or 1 to " + std::to_string(kMostEncoderThreads);
        run.encoderThreads = *n;
    }
    if (o.jobs) {
        const std::optional<int32_t> n = AutoOrCount(*o.jobs, kMostJobs);
        if (!n) return "--jobs takes auto or 1 to " + std::to_string(kMostJobs);
        run.jobs = *n;
    }
    return std::nullopt;
}

std::optional<std::string> ApplyFactOptions(const CliOptions& o, size_t fileCount, engine::FactEdits& edits) {
    // Any of the four facts is refused together with --no-tags, and also when more than one file
    // is counted; a count of 0 passes.
    const bool any = o.title || o.show || o.season || o.episode;
    if (any && o.noTags) return "--no-tags writes no --title, --show, --season or --episode";
    if (any && fileCount > 1) return "--title, --show, --season and --episode name one input file, not " +
                                     std::to_string(fileCount);
    edits.noTags = o.noTags;
    edits.title = o.title;
    edits.show = o.show;
    if (o.season) {
        // A season may be 0, while an episode starts at 1.
        const std::optional<int64_t> n = Number(*o.season);
        if (!n || *n < 0 || *n > engine::kMostSeason)
            return "--season takes 0 to " + std::to_string(engine::kMostSeason);
        edits.season = static_cast<int32_t>(*n);
    }
    if (o.episode) {
        const std::optional<int64_t> n = Number(*o.episode);
        if (!n || *n < 1 || *n > engine::kMostEpisode)
            return "--episode takes 1 to " + std::to_string(engine::kMostEpisode);
        edits.episode = static_cast<int32_t>(*n);
    }
    return std::nullopt;
}

std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs) {
    return engine::ExpandFolders(inputs);
}

}  // namespace cli
