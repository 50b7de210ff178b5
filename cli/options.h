// Command-line options of the converter programs: reading them, and
// applying them to the settings for one run (nothing is saved).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/file_facts.h"
#include "media/track_choice.h"
#include "settings/settings.h"

namespace cli {

struct CliOptions {
    std::vector<std::string> inputs;  // files and folders, in order
    std::optional<std::string> outputFolder;
    std::optional<std::string> settingsFile;
    std::optional<std::string> copyToPsp;
    std::optional<std::string> copyToIpod;
    std::optional<std::string> format, bitrate, size, framerate, passes, displayAspect,
        sourceAspect, quality, audioBitrate, channels, samplerate, audioLanguage, audioTrack, subtitles,
        subtitleLanguage, subtitleFile, encoderThreads, jobs, deinterlace, crop, volume;
    std::optional<std::string> title, show, season, episode;
    bool noTags = false;
    bool listTitles = false;
    bool flip = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// One option: how it is spelt, what it takes, what it does, and where
// ParseArguments puts it. The same table gives the help and manual page.
struct OptionInfo {
    std::string name;       // "--output"
    std::string shortName;  // "-o", or empty
    std::string argument;   // "DIR"; empty for a switch
    std::string text;       // one line of help
    std::optional<std::string> CliOptions::*value = nullptr;  // a valued option
    bool CliOptions::*flag = nullptr;                          // a switch
    bool names = false;  // the value names a file or folder, and so is never empty
};

// The options of the program of this profile, in the order of its help.
std::vector<OptionInfo> OptionsOf(const settings::DeviceProfile& profile);

// A key the programs answer while they convert in a terminal.
struct KeyInfo {
    std::string key;   // "Ctrl+Z"
    std::string text;  // one line of help
};

// The keys, in the order of the help; the same table gives the manual page.
std::vector<KeyInfo> KeysOf(const settings::DeviceProfile& profile);

// Reads argv. Returns the refusal text on bad usage.
std::optional<std::string> ParseArguments(const settings::DeviceProfile& profile,
                                          const std::vector<std::string>& args, CliOptions& out);

// Applies the conversion options to `s` by the profile's rules. Returns the
// refusal text (the profile's own message where it has one).
std::optional<std::string> ApplyOptions(const settings::DeviceProfile& profile,
                                        const CliOptions& o, settings::ConversionSettings& s);

// What the options choose of the tracks of each of the run's `inputCount`
// input files (--audio-track, --subtitle-file). Returns the refusal text.
std::optional<std::string> ApplyTrackOptions(const CliOptions& o, size_t inputCount, media::TrackChoice& choice);

// How a run works, beyond the settings.
struct RunOptions {
    int32_t encoderThreads = 0;  // the video encoders' threads; 0: fitted to the processors
    int32_t jobs = 1;            // files converted at once; 0: half the processors
};

// Reads the options of how the run works. Returns the refusal text.
std::optional<std::string> ApplyRunOptions(const CliOptions& o, RunOptions& run);

// What the options say of the file (--title, --show, --season, --episode,
// --no-tags) for `fileCount` input files. Returns the refusal text: the
// file's own facts name one file only.
std::optional<std::string> ApplyFactOptions(const CliOptions& o, size_t fileCount, engine::FactEdits& edits);

// Files of the inputs: a folder gives the entries directly inside it (no
// folders, no hidden entries) sorted by name, anything else itself.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs);

}  // namespace cli
