/*
 * Builds the two device profiles and turns stored settings into job parameters. Each text table's
 * size gives the range of its setting: a stored index is valid only below that size, and
 * ClampToProfile puts back the profile's default for any index, rate or size out of range. A
 * bitrate is either a table position or, from kBitrateThreshold up, a kbps value typed by the
 * user; BitrateFits, VideoBitrateKbps and CheckTypedBitrate all split on that threshold.
 * MakeJobParams reads the clamped settings.
 */
#include "settings/settings.h"

#include <charconv>
#include <cstdio>

namespace settings {

// ClampToProfile and MakeJobParams test indices against these sizes, so reordering or growing a
// table changes what stored values mean.
const std::array<const char*, 4> kFrameRateTexts = {"same as input", "23.97", "25", "29.97"};
const std::array<const char*, 2> kPassTexts = {"One", "Two"};
const std::array<const char*, 2> kDisplayAspectTexts = {"4:3", "16:9"};
const std::array<const char*, 4> kSourceAspectTexts = {"4:3", "16:9", "1.85:1", "2.35:1"};
const std::array<const char*, 7> kQualityTexts = {"None", "Very Low",  "Low",       "Medium",
                                                  "High", "Very High", "Ultra High"};
// MakeJobParams casts a position straight to DeinterlaceMode, so position n becomes the enum value
// numbered n.
const std::array<const char*, 3> kDeinterlaceTexts = {"Auto", "On", "Off"};
// MakeJobParams reads position 1 as CropMode::Off and any other value as Auto.
const std::array<const char*, 2> kCropTexts = {"Auto", "Off"};
const std::array<const char*, 6> kAudioBitrateTexts = {"32 kbps",  "48 kbps",  "64 kbps",
                                                       "96 kbps",  "128 kbps", "160 kbps"};
const std::array<const char*, 2> kChannelTexts = {"Mono", "Stereo"};
// MakeJobParams reads position 1 as VolumeMode::Even and any other value as Same.
const std::array<const char*, 2> kVolumeTexts = {"Same", "Even"};

namespace {

constexpr media::VideoCodec H264 = media::VideoCodec::H264;
constexpr media::VideoCodec Mpeg4 = media::VideoCodec::Mpeg4Part2;

const std::vector<const char*> kCommonResolutions = {"160x120", "320x144", "320x176", "320x180",
                                                     "320x240"};
const std::vector<const char*> kLargeResolutions = {
    "160x120", "320x144", "320x176", "320x180", "320x240", "480x480", "544x416",
    "624x352", "640x352", "640x360", "640x480", "704x396", "720x304"};
// Its entry at position 4, "368x208", is the size MakePsp sets as the default width and height.
const std::vector<const char*> kPspResolutions = {"160x120", "320x144", "320x176", "320x240",
                                                  "368x208"};

DeviceProfile MakeIpod() {
    DeviceProfile p{};
    p.kind = DeviceKind::Ipod;
    p.programName = "pelicast";
    p.formats = {
        {"H264", 6, 2, 768, kCommonResolutions, false, 0, H264},
        {"MPEG4", 10, 5, 2500, kLargeResolutions, true, 0, Mpeg4},
        {"H264-LC", 9, 5, 1500, kLargeResolutions, false, 0, H264},
    };
    p.resolutionPreselected = 4;
    p.sizeStep = 4;
    p.sampleRateTexts = {"same as input", "24000 Hz", "32000 Hz", "44100 Hz", "48000 Hz"};
    // Runs parallel to sampleRateTexts. Position 0 holds 0, which reaches the job as a sample rate
    // of 0 when the format has no fixed rate.
    p.sampleRateValues = {0, 24000, 32000, 44100, 48000};
    p.defaults = ConversionSettings{};
    p.defaults.pspDrive = -1;
    p.videoSection = "VideoSettings";
    p.audioSection = "AudioSettings";
    p.folderSection = "OtherSettings";
    p.defaultFolderName = "My iPod Video";
    return p;
}

DeviceProfile MakePsp() {
    DeviceProfile p{};
    p.kind = DeviceKind::Psp;
    p.programName = "gannetcast";
    p.formats = {
        // The largest rate of the bitrate table: more than the player's
        // own files ever use, and no player asks for more.
        {"H264", 6, 2, 2500, kPspResolutions, false, 48000, H264},
        {"MPEG4", 6, 2, 2500, kPspResolutions, true, 24000, Mpeg4},
    };
    p.resolutionPreselected = 4;
    p.sizeStep = 8;
    p.sampleRateTexts = {"48000 Hz", "24000 Hz"};  // by format position
    p.sampleRateValues = {48000, 24000};
    p.defaults = ConversionSettings{};
    p.defaults.width = 368;
    p.defaults.height = 208;
    // Position 1 in both kDisplayAspectTexts and kSourceAspectTexts is "16:9".
    p.defaults.displayAspectRatio = 1;
    p.defaults.sourceAspectRatio = 1;
    // -1 is the one value outside 2 to 25 that ClampToProfile keeps for pspDrive.
    p.defaults.pspDrive = -1;
    p.videoSection = "PSPVideoSettings";
    p.audioSection = "PSPAudioSettings";
    p.folderSection = "PSPOutputFolder";
    p.defaultFolderName = "My PSP Video";
    p.outputSubfolders = {"100ANV01", "100MNV01"};
    return p;
}

// The sign is tested before the unsigned comparison, so -1 is refused instead of wrapping to a
// huge index.
bool InRange(int32_t v, size_t count) { return v >= 0 && static_cast<size_t>(v) < count; }

}  // namespace

int32_t DeviceProfile::H264Profile(int32_t format) const {
    // For DeviceKind::Psp every format gives 1. For the other kind the format position itself is
    // returned, so format 2 gives 2.
    return kind == DeviceKind::Psp ? 1 : format;
}

const DeviceProfile& IpodProfile() {
    // Built on the first call, which C++ runs exactly once even with concurrent callers; after
    // that the same object is returned by reference.
    static const DeviceProfile p = MakeIpod();
    return p;
}

const DeviceProfile& PspProfile() {
    static const DeviceProfile p = MakePsp();
    return p;
}

std::string VideoBitrateText(int32_t position) {
    // An out-of-range position gives an empty string; otherwise the result is the table's kbps
    // value followed by " kbps".
    if (!InRange(position, kVideoBitrateTable.size())) return {};
    return std::to_string(kVideoBitrateTable[static_cast<size_t>(position)]) + " kbps";
}

ConversionSettings DefaultSettings(const DeviceProfile& profile) { return profile.defaults; }

// Any nonzero multipass counts as two passes, including values not yet clamped.
int32_t PassCount(const ConversionSettings& s) { return s.multipass != 0 ? 2 : 1; }

void ClampToProfile(ConversionSettings& s, const DeviceProfile& profile) {
    const ConversionSettings& d = profile.defaults;
    // The format is clamped first, because the bitrate check reads its entry. A bitrate that does
    // not fit becomes the default one; if even that does not fit this format, it becomes the
    // format's preselected position.
    if (!InRange(s.format, profile.formats.size())) s.format = d.format;
    // A rate the format does not offer or accept (a hand-written file, or
    // one kept from another format) is not given to the encoder.
    if (!BitrateFits(profile, s.format, s.bitrate))
        s.bitrate = BitrateFits(profile, s.format, d.bitrate) ? d.bitrate : FormatOf(profile, s.format).bitratePreselected;
    if (!InRange(s.framerate, kFrameRateTexts.size())) s.framerate = d.framerate;
    if (!InRange(s.multipass, kPassTexts.size())) s.multipass = d.multipass;
    if (!InRange(s.displayAspectRatio, kDisplayAspectTexts.size()))
        s.displayAspectRatio = d.displayAspectRatio;
    if (!InRange(s.sourceAspectRatio, kSourceAspectTexts.size()))
        s.sourceAspectRatio = d.sourceAspectRatio;
    if (!InRange(s.quality, kQualityTexts.size())) s.quality = d.quality;
    // Both sides are first rounded up to the profile's step, and a size still out of limits resets
    // both to the defaults. CheckSize returns a message only on failure. Example with step 8:
    // 365x205 becomes 368x208.
    const Size size{RoundUpToStep(s.width, profile.sizeStep), RoundUpToStep(s.height, profile.sizeStep)};
    s.width = CheckSize(size) ? d.width : size.width;
    s.height = CheckSize(size) ? d.height : size.height;
    // Any stored value other than 0 asks for the flip.
    s.flip = s.flip != 0 ? 1 : 0;
    if (!InRange(s.deinterlace, kDeinterlaceTexts.size())) s.deinterlace = d.deinterlace;
    if (!InRange(s.crop, kCropTexts.size())) s.crop = d.crop;
    if (!InRange(s.audioBitrate, kAudioBitrateTable.size())) s.audioBitrate = d.audioBitrate;
    if (s.channels != 1 && s.channels != 2) s.channels = d.channels;
    if (!InRange(s.volume, kVolumeTexts.size())) s.volume = d.volume;
    // Only DeviceKind::Ipod checks samplerate against sampleRateValues; for the other kind it is
    // kept as stored.
    if (profile.kind == DeviceKind::Ipod && !InRange(s.samplerate, profile.sampleRateValues.size()))
        s.samplerate = d.samplerate;
    if (s.shutdown != 0 && s.shutdown != 1) s.shutdown = 0;
    if (s.jobs < 0 || s.jobs > kMostJobs) s.jobs = 0;
    if (profile.kind == DeviceKind::Psp && s.pspDrive != -1 && (s.pspDrive < 2 || s.pspDrive > 25))
        s.pspDrive = -1;
}

int32_t VideoBitrateKbps(int32_t bitrate) {
    // Values at or above kBitrateThreshold are already kbps. Smaller ones are positions in
    // kVideoBitrateTable, and a negative or too-large position gives 0.
    if (bitrate >= kBitrateThreshold) return bitrate;
    if (!InRange(bitrate, kVideoBitrateTable.size())) return 0;
    return kVideoBitrateTable[static_cast<size_t>(bitrate)];
}

const FormatEntry& FormatOf(const DeviceProfile& profile, int32_t format) {
    if (!InRange(format, profile.formats.size()))
        format = profile.defaults.format;
    // The fallback indexes without a further check, so defaults.format must lie within formats.
    return profile.formats[static_cast<size_t>(format)];
}

std::optional<std::string> CheckTypedBitrate(const DeviceProfile& profile, int32_t format,
                                             int64_t kbps) {
    const FormatEntry& f = FormatOf(profile, format);
    // Only typed rates are checked: below the threshold or above the format's typedBitrateMax
    // gives the message, otherwise nullopt. kbps is 64-bit, so a typed value beyond int32 is
    // refused instead of wrapping.
    if (kbps < kBitrateThreshold || kbps > f.typedBitrateMax)
        return "Bitrate must be between " + std::to_string(kBitrateThreshold) + " and " +
               std::to_string(f.typedBitrateMax);
    return std::nullopt;
}

bool BitrateFits(const DeviceProfile& profile, int32_t format, int32_t bitrate) {
    // A typed rate fits when CheckTypedBitrate gives no message; a position fits when it is below
    // the format's bitrateCount. With a count of 6, positions 0 to 5 fit.
    if (bitrate >= kBitrateThreshold) return !CheckTypedBitrate(profile, format, bitrate);
    return bitrate >= 0 && bitrate < FormatOf(profile, format).bitrateCount;
}

namespace {

// Reads a decimal number as "%d" does: optional sign, then digits.
std::optional<int32_t> ScanInt(std::string_view& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    text.remove_prefix(i);
    int32_t value = 0;
    const char* begin = text.data();
    // from_chars accepts '-' but not '+', so a leading '+' is stepped over here. A number beyond
    // int32 fails with nullopt instead of being clamped. On success text is advanced past the
    // digits for the caller.
    if (!text.empty() && text.front() == '+') ++begin;
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

}  // namespace

int32_t RoundUpToStep(int32_t n, int32_t step) {
    // Zero and negatives give 0, and step must be positive. The sum is done in 64 bits, so n near
    // INT32_MAX cannot overflow; a result beyond INT32_MAX becomes the largest multiple of step
    // that fits. Example: n 205, step 8 gives (205+7)/8*8 = 208.
    if (n <= 0) return 0;
    int64_t r = (static_cast<int64_t>(n) + step - 1) / step * step;
    return r > INT32_MAX ? INT32_MAX / step * step : static_cast<int32_t>(r);
}

Size ResolutionFromText(const DeviceProfile& profile, std::string_view text) {
    std::optional<int32_t> w = ScanInt(text);
    std::optional<int32_t> h;
    // A height is read only when a lowercase 'x' follows the width directly. A missing part
    // becomes -1, which RoundUpToStep turns into 0, so "320" and "320X240" both give 320x0.
    if (w && !text.empty() && text.front() == 'x') {
        text.remove_prefix(1);
        h = ScanInt(text);
    }
    return {RoundUpToStep(w.value_or(-1), profile.sizeStep),
            RoundUpToStep(h.value_or(-1), profile.sizeStep)};
}

std::optional<std::string> CheckSize(const Size& size) {
    // All four bounds are inclusive; nullopt means the size fits, and a string is the message to
    // show.
    if (size.width >= kSmallestSize.width && size.height >= kSmallestSize.height &&
        size.width <= kLargestSize.width && size.height <= kLargestSize.height)
        return std::nullopt;
    return "Resolution must be between " + ResolutionText(kSmallestSize.width, kSmallestSize.height) + " and " +
           ResolutionText(kLargestSize.width, kLargestSize.height);
}

std::string ResolutionText(int32_t width, int32_t height) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%dx%d", width, height);
    return buf;
}

JobParams MakeJobParams(const ConversionSettings& s, const DeviceProfile& profile) {
    JobParams p;
    const FormatEntry& f = FormatOf(profile, s.format);
    VideoJobParams& v = p.video;
    // VideoBitrateKbps turns a position and a typed rate alike into kbps.
    v.bitrateKbps = VideoBitrateKbps(s.bitrate);
    v.useBitrate = true;
    v.passMode = s.multipass;
    v.width = s.width;
    v.height = s.height;
    // Positions 1 to 3 give 24000/1001, 25000/1000 and 30000/1001. Position 0 ("same as input")
    // and any other value give 0/0.
    switch (s.framerate) {
        case 1: v.frameRateNum = 24000; v.frameRateDen = 1001; break;
        case 2: v.frameRateNum = 25000; v.frameRateDen = 1000; break;
        case 3: v.frameRateNum = 30000; v.frameRateDen = 1001; break;
        default: v.frameRateNum = 0; v.frameRateDen = 0; break;
    }
    v.inputFormat = media::PictureLayout::Yv12;
    v.displayAspect = s.displayAspectRatio;
    v.sourceAspect = s.sourceAspectRatio;
    v.quality = s.quality;
    v.h264Profile = profile.H264Profile(s.format);
    v.flip = s.flip != 0;
    // An out-of-range deinterlace value gives Auto.
    v.deinterlace = InRange(s.deinterlace, kDeinterlaceTexts.size()) ? static_cast<DeinterlaceMode>(s.deinterlace)
                                                                      : DeinterlaceMode::Auto;
    // Stored crop edges take precedence over the crop position.
    if (s.cropEdges) {
        v.crop = CropMode::Explicit;
        v.cropEdges = *s.cropEdges;
    } else {
        v.crop = s.crop == 1 ? CropMode::Off : CropMode::Auto;
    }

    AudioJobParams& a = p.audio;
    // An out-of-range audio position gives 0 kbps.
    a.bitrateKbps = InRange(s.audioBitrate, kAudioBitrateTable.size())
                        ? kAudioBitrateTable[static_cast<size_t>(s.audioBitrate)]
                        : 0;
    // A format's fixed sample rate wins over the chosen position. Otherwise the position picks
    // from sampleRateValues, and an out-of-range one gives 0.
    if (f.fixedSampleRate != 0)
        a.sampleRate = f.fixedSampleRate;
    else
        a.sampleRate = InRange(s.samplerate, profile.sampleRateValues.size())
                           ? profile.sampleRateValues[static_cast<size_t>(s.samplerate)]
                           : 0;
    a.channels = s.channels;
    a.volume = s.volume == 1 ? VolumeMode::Even : VolumeMode::Same;
    p.videoCodec = f.videoCodec;
    return p;
}

}  // namespace settings
