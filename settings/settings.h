// Conversion settings: the user's choices, the constants of one device
// build, and the per-file encoding parameters derived from them.
// Plain data and pure functions; no windowing code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/picture_layout.h"
#include "media/track_choice.h"
#include "media/video_codec.h"

namespace settings {

// The user's choices, mostly stored as positions in fixed lists.
struct ConversionSettings {
    int32_t format = 1;
    int32_t bitrate = 5;              // < 50: table position; >= 50: typed kbps
    int32_t framerate = 0;
    int32_t width = 320;
    int32_t height = 240;
    int32_t multipass = 0;
    int32_t displayAspectRatio = 0;
    int32_t sourceAspectRatio = 0;
    int32_t quality = 5;
    int32_t flip = 0;
    int32_t deinterlace = 0;          // position in kDeinterlaceTexts: Auto, On, Off
    int32_t crop = 0;                 // position in kCropTexts: Auto, Off
    // Edges cut off every picture, in source pixels: the command line's
    // explicit crop, for its run only (never saved). Takes the place of `crop`.
    std::optional<media::Bands> cropEdges;
    int32_t audioBitrate = 4;
    int32_t channels = 2;             // the count itself, 1 or 2
    int32_t samplerate = 0;
    int32_t volume = 0;               // position in kVolumeTexts: Same, Even
    // Which tracks: preferred sound languages (ISO 639-2 codes, in order;
    // empty: none), the subtitles drawn in, preferred subtitle languages.
    std::vector<std::string> audioLanguage;
    media::SubtitleMode subtitles = media::SubtitleMode::None;
    std::vector<std::string> subtitleLanguage;
    int32_t shutdown = 0;
    int32_t jobs = 0;                 // files converted at once; 0: automatic
    std::string outputFolder;         // always ends in '/'
    int32_t pspDrive = -1;            // PSP build: 2..25, -1 none yet
    std::string pspDrivePath;         // PSP build: mount folder of that drive
    std::string ipodPath;             // iPod build: mount folder of the iPod used last

    bool operator==(const ConversionSettings&) const = default;
};

// Positions into the common lists.
inline constexpr int32_t kBitrateThreshold = 50;
inline constexpr std::array<int32_t, 10> kVideoBitrateTable = {256, 384, 512, 576, 640,
                                                               768, 900, 1152, 1500, 2500};
inline constexpr std::array<int32_t, 6> kAudioBitrateTable = {32, 48, 64, 96, 128, 160};

extern const std::array<const char*, 4> kFrameRateTexts;
extern const std::array<const char*, 2> kPassTexts;
extern const std::array<const char*, 2> kDisplayAspectTexts;
extern const std::array<const char*, 4> kSourceAspectTexts;
extern const std::array<const char*, 7> kQualityTexts;
extern const std::array<const char*, 3> kDeinterlaceTexts;
extern const std::array<const char*, 2> kCropTexts;
extern const std::array<const char*, 6> kAudioBitrateTexts;
extern const std::array<const char*, 2> kChannelTexts;
extern const std::array<const char*, 2> kVolumeTexts;

// "%d kbps" of a video bitrate table entry.
std::string VideoBitrateText(int32_t position);

enum class DeviceKind { Ipod, Psp };

// Everything offered for one format of a profile.
struct FormatEntry {
    const char* name;                       // "H264", "MPEG4", "H264-LC"
    int32_t bitrateCount;                   // leading table positions offered
    int32_t bitratePreselected;             // position preselected when the lists are filled
    int32_t typedBitrateMax;                // the most kbps a typed rate may ask for
    std::vector<const char*> resolutions;   // resolution entries offered
    bool qualityUsable;
    int32_t fixedSampleRate;                // PSP: the one rate of this format; 0: choosable
    media::VideoCodec videoCodec;
};

// The constants of one build.
struct DeviceProfile {
    DeviceKind kind;
    const char* programName;                // "pelicast", "gannetcast"
    std::vector<FormatEntry> formats;
    int32_t resolutionPreselected;          // position in the resolution entries
    int32_t sizeStep;                       // 4 or 8
    std::vector<const char*> sampleRateTexts;
    std::vector<int32_t> sampleRateValues;  // 0 = same as input
    ConversionSettings defaults;            // outputFolder left empty

    // Settings file layout.
    const char* videoSection;
    const char* audioSection;
    const char* folderSection;
    const char* defaultFolderName;          // "My iPod Video", "My PSP Video"
    std::vector<const char*> outputSubfolders;  // by format position; empty when none

    int32_t H264Profile(int32_t format) const;
};

const DeviceProfile& IpodProfile();
const DeviceProfile& PspProfile();

// The profile of the program being built (one per build target).
const DeviceProfile& ActiveProfile();

// Default settings of a profile (output folder left empty).
ConversionSettings DefaultSettings(const DeviceProfile& profile);

// Replaces every stored position that lies outside its list with the
// profile's default (a bitrate the format does not offer or accept with
// the default, or the format's preselected entry), and a channel count other than 1 or 2 with 2. The
// stored size is raised to the profile's step like a typed one, and one
// that CheckSize refuses gives the default size.
void ClampToProfile(ConversionSettings& s, const DeviceProfile& profile);

// The passes each file runs: 1, or 2 with `multipass`.
int32_t PassCount(const ConversionSettings& s);

// The most files at once a setting may ask for.
inline constexpr int32_t kMostJobs = 1024;

// Video bitrate in kbps from a stored `bitrate`; 0 for a position outside
// the table.
int32_t VideoBitrateKbps(int32_t bitrate);

// The format entry for a stored format position, clamped to the list.
const FormatEntry& FormatOf(const DeviceProfile& profile, int32_t format);

// Typed bitrate check, the same for the settings dialog and the command
// line: nullopt when accepted, else the refusal message ("Bitrate must be
// between 50 and 768").
std::optional<std::string> CheckTypedBitrate(const DeviceProfile& profile, int32_t format,
                                             int64_t kbps);

// Whether a stored `bitrate` (a position or a typed rate) is one that
// `format` offers or accepts.
bool BitrateFits(const DeviceProfile& profile, int32_t format, int32_t bitrate);

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Size&) const = default;
};

// "%dx%d" raised to the profile's step; unreadable numbers give 0.
Size ResolutionFromText(const DeviceProfile& profile, std::string_view text);

// The frame sizes the players are given: from kSmallestSize to kLargestSize
// in each direction (the largest covers every resolution entry offered).
inline constexpr Size kSmallestSize{16, 16};
inline constexpr Size kLargestSize{720, 480};

// Frame size check, the same for a typed resolution, an option and the
// stored keys: nullopt when accepted, else the refusal message
// ("Resolution must be between 16x16 and 720x480").
std::optional<std::string> CheckSize(const Size& size);
std::string ResolutionText(int32_t width, int32_t height);
int32_t RoundUpToStep(int32_t n, int32_t step);

// What is done to interlaced pictures. Auto: the pictures the decoder marks
// as interlaced are deinterlaced, or all of them when a look at the
// pictures finds an unmarked file interlaced; telecined film is turned back
// into its film pictures. On: every picture is deinterlaced. Off: none is.
enum class DeinterlaceMode : int32_t { Auto = 0, On = 1, Off = 2 };

// Which edges are cut off the pictures. Auto: the black borders found in
// the whole file; Off: none; Explicit: the job's `cropEdges`.
enum class CropMode : int32_t { Auto = 0, Off = 1, Explicit = 2 };

// Per-file parameters, derived when a file's conversion starts.
struct VideoJobParams {
    int32_t bitrateKbps = 0;
    bool useBitrate = false;
    int32_t passMode = 0;
    std::string statsFile;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRateNum = 0;
    int32_t frameRateDen = 0;
    // The layout of the pictures that reach the encoder.
    media::PictureLayout inputFormat = media::PictureLayout::Yv12;
    int32_t displayAspect = 0;
    int32_t sourceAspect = 0;
    int32_t quality = 0;
    int32_t h264Profile = 0;
    bool flip = false;
    // Threads of the video encoder: 0 as many as the processors keep busy,
    // 1 a single thread (the same bytes on every machine), N that many.
    int32_t encoderThreads = 0;
    DeinterlaceMode deinterlace = DeinterlaceMode::Auto;
    CropMode crop = CropMode::Auto;
    media::Bands cropEdges;  // source pixels; with CropMode::Explicit
};

// How loud the sound comes out. Same: as loud as the source. Even: every
// file brought to the same loudness (EBU R128, -16 LUFS, true peaks at most
// -1.5 dBTP), which suits a player in the pocket.
enum class VolumeMode : int32_t { Same = 0, Even = 1 };

// The loudness of a file's sound as measured over all of it (EBU R128).
struct MeasuredLoudness {
    double integrated = 0;  // LUFS
    double range = 0;       // LU
    double truePeak = 0;    // dBTP
    double threshold = 0;   // LUFS: the relative gate of the integrated loudness
};

struct AudioJobParams {
    int32_t bitrateKbps = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    VolumeMode volume = VolumeMode::Same;
    // Even: the whole sound's loudness when it was measured before (a first
    // pass); without it the loudness is evened as the sound goes.
    std::optional<MeasuredLoudness> measured;
};

struct JobParams {
    VideoJobParams video;
    AudioJobParams audio;
    media::VideoCodec videoCodec = media::VideoCodec::H264;
};

JobParams MakeJobParams(const ConversionSettings& s, const DeviceProfile& profile);

}  // namespace settings
