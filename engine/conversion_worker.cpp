#include "engine/conversion_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "codec/aac_audio_encoder.h"
#include "codec/picture_converter.h"
#include "codec/video_encoder.h"
#include "engine/audio_format_converter.h"
#include "engine/byte_buffer.h"
#include "engine/progress_sink.h"
#include "engine/staged_file.h"
#include "engine/thumbnail_writer.h"
#include "engine/worker_steps.h"
#include "mp4/output_file.h"
#include "mp4/writer.h"
#include "source/input_file.h"
#include "source/media_source.h"

namespace engine {

ConversionJob::ConversionJob() = default;
ConversionJob::~ConversionJob() {
    if (thread.joinable()) thread.join();
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRestartPause = std::chrono::milliseconds(200);
constexpr auto kReopenLimit = std::chrono::seconds(5);

// A unique, not yet existing path in the temporary folder, for the two
// passes' statistics.
std::string StatisticsPath() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string pattern = (dir / "mp4XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    std::filesystem::remove(pattern, ec);
    return pattern;
}

void RemoveStatistics(const std::string& path) {
    std::error_code ec;
    // The encoders may keep companion files beside the statistics.
    for (const char* suffix : {"", ".mbtree", ".temp", ".mbtree.temp"})
        std::filesystem::remove(path + suffix, ec);
}

// Whether writing `output` would overwrite `input`.
bool SameFile(const std::string& input, const std::string& output) {
    std::error_code ec;
    if (std::filesystem::equivalent(input, output, ec) && !ec) return true;
    auto a = std::filesystem::weakly_canonical(input, ec);
    if (ec) return false;
    auto b = std::filesystem::weakly_canonical(output, ec);
    return !ec && a == b;
}

class WorkerRun {
public:
    explicit WorkerRun(ConversionJob& job)
        : job_(job), sink_(*job.sink), source_(*job.source), video_(job.video), audio_(job.audio) {}
    void Run();

private:
    enum class PassEnd { Done, Stopped, Failed };

    bool Prepare();
    bool PrepareVideo();
    bool PrepareAudio();
    PassEnd RunPass();
    PassEnd EncodePass();
    bool OpenPassEncoders(bool final);
    bool OpenWriter();
    bool PictureStep();
    bool EncodeCurrent();
    int32_t EncodePicture(const uint8_t* picture, int32_t bytes);
    bool DrainVideo();
    bool SoundStep();
    bool SoundPath(const uint8_t* data, size_t bytes);
    bool EncodeSound(const uint8_t* pcm, size_t bytes);
    bool WriteSoundRecords(int32_t bytes);
    bool DrainSound();
    bool ReadPicture();
    bool TakePicture();
    const uint8_t* RawBytes();
    bool ReadSound();
    bool Report(int64_t reached);
    bool EndPass();
    bool ReopenSource();
    // Notes the first failure's reason; returns false for the caller to pass on.
    bool Failed(std::string reason);
    bool WriteFailed(int32_t result);
    // The output's final path (the owner may change its name until saved).
    std::string OutputPath();
    // A movie that some player takes: something was written, and in the
    // PSP layout both a picture and a sound track.
    bool Playable() const;
    // Gives the finished movie (and its thumbnail) their names.
    bool SaveOutputs();
    void Fail();
    void Cleanup();

    ConversionJob& job_;
    ProgressSink& sink_;
    source::MediaSource& source_;
    settings::VideoJobParams video_;
    settings::AudioJobParams audio_;

    int32_t passesLeft_ = 1;
    bool twoPass_ = false;
    std::string statsPath_;
    bool final_ = false;

    // Source picture.
    int32_t srcWidth_ = 0, srcHeight_ = 0;
    media::PictureLayout srcFormat_ = media::PictureLayout::Yv12;
    int64_t srcStride_ = 0, srcPictureSize_ = 0;
    bool topDown_ = false;
    std::optional<std::pair<uint32_t, uint32_t>> pictureAspect_;

    // Source sound.
    source::WaveFormat wave_;
    bool convertSound_ = false;

    int64_t sourceDuration_ = 0;
    int64_t duration_ = 0;
    double frameDuration_ = 0;

    ByteBuffer picture_, encodedPicture_, sound_, convertedSound_, encodedSound_, silence_;
    // The picture read last, held rather than copied; the converted
    // picture may point into it. A decoder's picture held as separate
    // planes is converted from `planes_`, and `raw_` is then only made
    // (packed) when asked for.
    source::SamplePtr heldPicture_;
    const uint8_t* raw_ = nullptr;
    media::Yv12PlaneView planes_;
    bool planesHeld_ = false;

    codec::PictureConverter converter_;
    std::unique_ptr<codec::VideoEncoder> videoEncoder_;
    std::unique_ptr<AudioFormatConverter> soundConverter_;
    std::unique_ptr<codec::AacAudioEncoder> soundEncoder_;
    std::unique_ptr<mp4::Mp4Writer> writer_;
    int32_t videoTrack_ = -1, audioTrack_ = -1;

    const uint8_t* current_ = nullptr;
    int32_t currentBytes_ = 0;
    bool converted_ = false;
    // A picture read but not yet converted: it is converted when a slot
    // first shows it, so a picture the frame rate drops is never converted.
    bool conversionPending_ = false;
    int64_t pictureTime_ = 0, soundTime_ = 0;
    int32_t soundBytes_ = 0;
    uint32_t framesOut_ = 0;
    uint64_t samplesConsumed_ = 0;
    int64_t slotTime_ = 0;
    bool pictureActive_ = false, soundActive_ = false;
    bool configStored_ = false;
    // The movie and its thumbnail, under hidden names until they are
    // finished; what went into the movie.
    StagedFile movie_, thumbnail_;
    uint64_t picturesWritten_ = 0, soundFramesWritten_ = 0;
    bool completed_ = false;
    bool stopped_ = false;
    bool failed_ = false;
    std::string failure_;
};

bool WorkerRun::Failed(std::string reason) {
    if (failure_.empty()) failure_ = std::move(reason);
    return false;
}

std::string WorkerRun::OutputPath() {
    std::lock_guard lock(job_.outputMutex);
    return job_.outputPath;
}

// A failed write of the output: the system's text for an error number the
// writer handed on.
bool WorkerRun::WriteFailed(int32_t result) {
    std::string reason = "cannot write " + OutputPath();
    if (result < -1) reason += ": " + source::SystemErrorText(-result);
    return Failed(std::move(reason));
}

bool WorkerRun::Playable() const {
    if (job_.device == settings::DeviceKind::Psp) return picturesWritten_ > 0 && soundFramesWritten_ > 0;
    return picturesWritten_ + soundFramesWritten_ > 0;
}

bool WorkerRun::SaveOutputs() {
    // Once saved, the name stays: the owner can no longer change it.
    std::unique_lock lock(job_.outputMutex);
    job_.outputSaved = true;
    const std::string path = job_.outputPath;
    lock.unlock();
    if (const int32_t result = movie_.Save(path); result != 0) return WriteFailed(result);
    // The thumbnail follows its movie; without it the movie still plays.
    if (thumbnail_.created()) thumbnail_.Save(ThumbnailPathOf(path));
    return true;
}

void WorkerRun::Fail() {
    if (failed_) return;
    failed_ = true;
    sink_.OnFailure(failure_.empty() ? std::string("the conversion failed") : failure_, passesLeft_);
}

void WorkerRun::Run() {
    if (!Prepare()) {
        Fail();
        Cleanup();
        return;
    }
    while (passesLeft_ >= 1) {
        PassEnd end = RunPass();
        if (end == PassEnd::Stopped) {
            stopped_ = true;
            break;
        }
        if (end == PassEnd::Failed || !EndPass()) {
            Fail();
            break;
        }
        if (passesLeft_ == 0) {
            // Not one picture or sound frame came out of the encoders (a
            // sound shorter than one encoder frame): an empty movie would
            // pass for a conversion. The PSP takes no movie without both
            // tracks.
            if (picturesWritten_ + soundFramesWritten_ == 0)
                Failed("too short: not one picture or sound frame could be encoded");
            else if (!Playable())
                Failed(std::string("the PSP needs pictures and sound, and no ") +
                       (picturesWritten_ == 0 ? "picture" : "sound") + " could be encoded");
            if (!failure_.empty() || !SaveOutputs()) {
                Fail();
                break;
            }
            completed_ = true;
            sink_.OnProgress(100, 0);
            break;
        }
        if (!ReopenSource()) {
            Fail();
            break;
        }
    }
    Cleanup();
}

bool WorkerRun::Prepare() {
    const std::string output = OutputPath();
    if (SameFile(job_.inputPath, output)) return Failed("the output would be written over the input");
    // The movie is written under a hidden name beside its own and takes
    // its name when it is finished. Made now, so that a folder that cannot
    // take it fails the file before any work.
    if (const int32_t result = movie_.Create(output); result != 0) return WriteFailed(result);
    if (job_.hasVideo && !PrepareVideo()) return false;
    if (job_.hasAudio && !PrepareAudio()) return false;
    sourceDuration_ = source_.duration > 0 ? source_.duration : 0;
    duration_ = sourceDuration_ > 0 ? sourceDuration_ : kDefaultDuration;
    if (job_.hasVideo) frameDuration_ = FrameDuration(video_.frameRateNum, video_.frameRateDen);
    return true;
}

bool WorkerRun::PrepareVideo() {
    const source::MediaType& type = source_.videoType;
    const source::VideoInfoHeader* header = type.video();
    if (header == nullptr) return Failed("the pictures cannot be read");
    if (type.formattype != source::FormatType::kVideoInfo &&
        type.formattype != source::FormatType::kMPEGVideo)
        pictureAspect_ = std::make_pair(header->pictAspectRatioX, header->pictAspectRatioY);
    srcWidth_ = header->width;
    srcHeight_ = header->height;
    if (srcHeight_ < 0) {
        srcHeight_ = -srcHeight_;
        topDown_ = true;
        video_.flip = !video_.flip;
    }
    if (srcWidth_ <= 0 || srcHeight_ <= 0) return Failed("the pictures have no size");
    ResolveSize(video_, srcWidth_, srcHeight_);
    if (video_.width <= 0 || video_.height <= 0) return Failed("the picture size is not usable");
    if (video_.frameRateNum == 0) {
        int32_t num = 0, den = 0;
        source_.DetectFrameRate(&num, &den);
        ResolveFrameRate(video_, num, den);
    }
    if (video_.frameRateDen <= 0) return Failed("the frame rate is not usable");
    if (video_.passMode != 0) {
        statsPath_ = StatisticsPath();
        if (statsPath_.empty()) return Failed("cannot make a temporary file for the two passes");
        passesLeft_ = 2;
        twoPass_ = true;
        video_.statsFile = statsPath_;
        video_.passMode = 1;
    }
    srcFormat_ = source::PictureLayoutOf(type.subtype);
    srcStride_ = media::RowBytes(srcFormat_, srcWidth_);
    srcPictureSize_ = media::PictureBytes(srcFormat_, srcWidth_, srcHeight_);
    if (srcPictureSize_ <= 0 || srcPictureSize_ > INT32_MAX || srcStride_ > INT32_MAX)
        return Failed("the pictures are too large");

    const media::Bands bars = ComputeBars(video_.width, video_.height, video_.displayAspect,
                                  video_.sourceAspect, pictureAspect_);
    const std::optional<media::PictureLayout> format =
        converter_.Init({{srcWidth_, srcHeight_}, srcFormat_, {video_.width, video_.height}, bars, video_.flip});
    if (!format) return Failed("the pictures cannot be converted to the chosen size");
    video_.inputFormat = *format;
    const size_t encodedSize = static_cast<size_t>(video_.width) * static_cast<size_t>(video_.height) * 4;
    return encodedPicture_.Assign(encodedSize) || Failed(source::SystemErrorText(ENOMEM));
}

bool WorkerRun::PrepareAudio() {
    const source::WaveFormat* wave = source_.audioType.wave();
    if (wave == nullptr || wave->channels == 0 || wave->samplesPerSec == 0 ||
        wave->bitsPerSample == 0 || wave->avgBytesPerSec == 0)
        return Failed("the sound format cannot be read");
    wave_ = *wave;
    convertSound_ = ResolveAudio(audio_, static_cast<int32_t>(wave_.samplesPerSec), wave_.channels,
                                 wave_.bitsPerSample);
    const size_t outSize = static_cast<size_t>(audio_.sampleRate) * static_cast<size_t>(audio_.channels) * 4;
    // Silence goes through the sound path in blocks of at most one second.
    const size_t block = wave_.blockAlign > 0 ? wave_.blockAlign : 1;
    const size_t silenceSize = (wave_.avgBytesPerSec + block - 1) / block * block;
    if (!sound_.Assign(size_t{wave_.avgBytesPerSec} * 2) || !encodedSound_.Assign(outSize) ||
        !silence_.Assign(silenceSize))
        return Failed(source::SystemErrorText(ENOMEM));
    if (wave_.bitsPerSample == 8) std::fill(silence_.data(), silence_.data() + silence_.size(), uint8_t{0x80});
    if (convertSound_ && !convertedSound_.Assign(outSize)) return Failed(source::SystemErrorText(ENOMEM));
    return true;
}

bool WorkerRun::OpenPassEncoders(bool final) {
    if (job_.hasVideo) {
        if (twoPass_ && passesLeft_ == 1) video_.passMode = 2;
        videoEncoder_ = codec::CreateVideoEncoder(job_.videoCodec);
        if (!videoEncoder_ || videoEncoder_->Initialize() != 0 || videoEncoder_->Open(video_) != 0)
            return Failed("the video encoder cannot take these settings");
    }
    if (passesLeft_ > 1 && job_.hasAudio && source_.audioSink()) source_.audioSink()->SetEnded();
    if (!final || !job_.hasAudio) return true;
    if (convertSound_) {
        soundConverter_ = std::make_unique<AudioFormatConverter>();
        if (soundConverter_->Open(wave_, audio_.channels, audio_.sampleRate) != 0)
            return Failed("the sound cannot be converted to the chosen format");
    }
    soundEncoder_ = std::make_unique<codec::AacAudioEncoder>();
    return (soundEncoder_->Initialize() == 0 && soundEncoder_->Open(audio_) == 0) ||
           Failed("the sound encoder cannot take these settings");
}

bool WorkerRun::OpenWriter() {
    writer_ = std::make_unique<mp4::Mp4Writer>();
    std::unique_ptr<mp4::OutputFile> file = mp4::OutputFileOn(::fcntl(movie_.Descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!file) return WriteFailed(-errno);
    const mp4::Mp4Layout layout = job_.device == settings::DeviceKind::Psp ? mp4::Mp4Layout::Psp : mp4::Mp4Layout::Ipod;
    if (writer_->Open(layout, std::move(file)) != 0) return WriteFailed(-1);
    if (job_.hasVideo) {
        videoTrack_ = writer_->AddVideoTrack(job_.videoCodec,
                                             video_.bitrateKbps, video_.width, video_.height,
                                             video_.frameRateDen, video_.frameRateNum);
        if (videoTrack_ < 0) return WriteFailed(-1);
    }
    if (job_.hasAudio) {
        audioTrack_ = writer_->AddAudioTrack(audio_.bitrateKbps, audio_.sampleRate, audio_.channels,
                                             soundEncoder_->inputSamples() / audio_.channels);
        if (audioTrack_ < 0) return WriteFailed(-1);
        const uint8_t* config = nullptr;
        int32_t length = soundEncoder_->GetDecoderConfig(&config);
        if (length > 0) {
            if (const int32_t result = writer_->SetDecoderConfig(audioTrack_, config, length); result != 0)
                return WriteFailed(result);
        }
    }
    const int32_t result = writer_->WriteHeader();
    return result == 0 || WriteFailed(result);
}

// Takes the next source picture; `raw_` then points at exactly one picture
// of the source size (a short sample is copied and zero-filled). At the end
// the previous picture stays held, as the converted one may point into it.
bool WorkerRun::TakePicture() {
    source::SamplePtr next;
    int64_t start = 0;
    const int32_t n = source_.ReadPicture(&next, &start);
    if (n <= 0) return false;
    planesHeld_ = srcFormat_ == media::PictureLayout::Yv12 && n == srcPictureSize_ && next->GetPlanes(&planes_);
    const uint8_t* data = nullptr;
    if (planesHeld_) {
        raw_ = nullptr;
    } else if (source::Failed(next->GetPointer(&data))) {
        return false;
    } else if (n >= srcPictureSize_) {
        raw_ = data;
    } else {
        if (picture_.size() != static_cast<size_t>(srcPictureSize_) &&
            !picture_.Assign(static_cast<size_t>(srcPictureSize_)))
            return false;
        std::memcpy(picture_.data(), data, static_cast<size_t>(n));
        std::memset(picture_.data() + n, 0, static_cast<size_t>(srcPictureSize_ - n));
        raw_ = picture_.data();
    }
    heldPicture_ = std::move(next);
    pictureTime_ = start;
    return true;
}

// The held picture as one block in its source layout.
const uint8_t* WorkerRun::RawBytes() {
    if (raw_ == nullptr && heldPicture_ && source::Failed(heldPicture_->GetPointer(&raw_))) raw_ = nullptr;
    return raw_;
}

bool WorkerRun::ReadPicture() {
    if (!TakePicture()) {
        pictureActive_ = false;
        return false;
    }
    conversionPending_ = true;
    return true;
}

bool WorkerRun::ReadSound() {
    int32_t n = source_.ReadSample(sound_.data(), static_cast<int32_t>(sound_.size()), &soundTime_,
                                   source::StreamKind::Audio);
    if (n <= 0) {
        soundActive_ = false;
        return false;
    }
    soundBytes_ = n;
    return true;
}

bool WorkerRun::Report(int64_t reached) {
    sink_.NoteDetail(reached, duration_, framesOut_);
    return sink_.OnProgress(ProgressPercent(reached, duration_), passesLeft_);
}

WorkerRun::PassEnd WorkerRun::RunPass() {
    const PassEnd end = EncodePass();
    // A stopped file keeps every picture it was given, as a finished one.
    if ((end == PassEnd::Done || (end == PassEnd::Stopped && final_)) && !DrainVideo()) return PassEnd::Failed;
    return end;
}

WorkerRun::PassEnd WorkerRun::EncodePass() {
    final_ = passesLeft_ == 1;
    if (!OpenPassEncoders(final_)) return PassEnd::Failed;
    if (final_ && !OpenWriter()) return PassEnd::Failed;

    framesOut_ = 0;
    samplesConsumed_ = 0;
    slotTime_ = 0;
    configStored_ = false;
    converted_ = false;
    conversionPending_ = false;
    pictureActive_ = job_.hasVideo;
    soundActive_ = job_.hasAudio && final_;
    if (pictureActive_) {
        // Read the raw first picture; the thumbnail is made from it before
        // it is converted.
        if (!TakePicture()) {
            pictureActive_ = false;
        } else {
            if (job_.device == settings::DeviceKind::Psp && final_) {
                RawPicture raw{RawBytes(), static_cast<size_t>(srcPictureSize_), srcWidth_, srcHeight_, srcFormat_,
                               topDown_};
                // Beside the movie under a hidden name too; a thumbnail that
                // cannot be made leaves none.
                if (thumbnail_.Create(ThumbnailPathOf(OutputPath())) == 0 &&
                    !WriteThumbnail(thumbnail_.path(), raw))
                    thumbnail_.Discard();
            }
            conversionPending_ = true;
        }
    }
    if (soundActive_) ReadSound();
    // Nothing at all to read: an empty output would pass for a conversion.
    if (final_ && !pictureActive_ && !soundActive_) {
        Failed("nothing could be read from the input");
        return PassEnd::Failed;
    }

    while (soundActive_) {
        if (!pictureActive_) {
            while (soundActive_) {
                const int64_t consumed = ConsumedTime(samplesConsumed_, wave_.channels,
                                                      static_cast<int32_t>(wave_.samplesPerSec));
                if (!SoundStep()) return PassEnd::Failed;
                if (!job_.hasVideo && !Report(consumed)) return PassEnd::Stopped;
            }
            break;
        }
        const bool ok = pictureTime_ <= soundTime_ ? PictureStep() : SoundStep();
        if (!ok) return PassEnd::Failed;
        if (!Report(slotTime_)) return PassEnd::Stopped;
    }
    while (pictureActive_) {
        if (!PictureStep()) return PassEnd::Failed;
        if (!Report(slotTime_)) return PassEnd::Stopped;
    }

    if (job_.hasVideo && (converted_ || conversionPending_)) {
        const int64_t soundEnd = final_ && job_.hasAudio
                                     ? ConsumedTime(samplesConsumed_, wave_.channels,
                                                    static_cast<int32_t>(wave_.samplesPerSec))
                                     : 0;
        const int64_t pictureEnd = pictureTime_ + static_cast<int64_t>(frameDuration_);
        const int64_t target = PaddingTarget(sourceDuration_, soundEnd, std::max(soundEnd, pictureEnd));
        while (NeedsPadding(framesOut_, frameDuration_, target))
            if (!EncodeCurrent()) return PassEnd::Failed;
    }
    return PassEnd::Done;
}

bool WorkerRun::PictureStep() {
    slotTime_ = SlotTime(framesOut_, frameDuration_);
    if (PictureIsPast(slotTime_, pictureTime_, frameDuration_)) {
        ReadPicture();
        return true;
    }
    return EncodeCurrent();
}

bool WorkerRun::EncodeCurrent() {
    if (conversionPending_) {
        currentBytes_ = planesHeld_ ? converter_.ConvertPlanes(planes_, &current_)
                                    : converter_.Convert(raw_, static_cast<int32_t>(srcStride_), &current_);
        converted_ = currentBytes_ > 0;
        conversionPending_ = false;
        if (planesHeld_) {
            // The converted picture lies in the converter's own buffers: the
            // decoder's picture can go back to it now.
            heldPicture_.reset();
            raw_ = nullptr;
            planesHeld_ = false;
        }
    }
    if (EncodePicture(current_, currentBytes_) < 0) return false;
    ++framesOut_;
    return true;
}

// Encodes `picture` (null: takes out the next frame the encoder still holds)
// and, in the final pass, writes the frame that comes out. Returns its bytes,
// 0 when none came, -1 on failure.
int32_t WorkerRun::EncodePicture(const uint8_t* picture, int32_t bytes) {
    bool key = false;
    const int32_t n = videoEncoder_->Encode(picture, static_cast<size_t>(bytes), encodedPicture_.data(),
                                            encodedPicture_.size(), &key);
    if (n < 0) {
        Failed("the video encoder failed");
        return -1;
    }
    if (n == 0 || !final_) return n;
    if (!configStored_) {
        const uint8_t* config = nullptr;
        int32_t length = videoEncoder_->GetDecoderConfig(&config);
        if (length > 0) {
            if (const int32_t result = writer_->SetDecoderConfig(videoTrack_, config, length); result != 0) {
                WriteFailed(result);
                return -1;
            }
        }
        configStored_ = true;
    }
    if (const int32_t result = writer_->WriteVideoFrame(encodedPicture_.data(), n, videoTrack_, key ? 1 : 0);
        result != 0) {
        WriteFailed(result);
        return -1;
    }
    ++picturesWritten_;
    return n;
}

// The video encoder's threads work some pictures behind: the frames it
// still holds end the pass (the first pass's statistics need them too).
bool WorkerRun::DrainVideo() {
    if (!videoEncoder_) return true;
    int32_t n = 0;
    do {
        n = EncodePicture(nullptr, 0);
    } while (n > 0);
    return n == 0;
}

bool WorkerRun::SoundStep() {
    const int32_t rate = static_cast<int32_t>(wave_.samplesPerSec);
    const int64_t consumed = ConsumedTime(samplesConsumed_, wave_.channels, rate);
    const uint64_t silence = SilenceSamples(soundTime_, consumed, rate, wave_.channels);
    if (silence > 0) {
        uint64_t bytes = silence * wave_.bitsPerSample / 8;
        while (bytes > 0) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(bytes, silence_.size()));
            if (!SoundPath(silence_.data(), chunk)) return false;
            bytes -= chunk;
        }
        samplesConsumed_ += silence;
    }
    if (!SoundPath(sound_.data(), static_cast<size_t>(soundBytes_))) return false;
    samplesConsumed_ += static_cast<uint64_t>(soundBytes_) * 8 / wave_.bitsPerSample;
    ReadSound();
    return true;
}

bool WorkerRun::SoundPath(const uint8_t* data, size_t bytes) {
    if (!convertSound_) return EncodeSound(data, bytes);
    const int32_t n = soundConverter_->Convert(convertedSound_.data(), convertedSound_.size(), data, bytes);
    if (n < 0) return Failed("the sound could not be converted");
    return EncodeSound(convertedSound_.data(), static_cast<size_t>(n));
}

bool WorkerRun::EncodeSound(const uint8_t* pcm, size_t bytes) {
    bool key = true;
    const int32_t out = soundEncoder_->Encode(pcm, bytes, encodedSound_.data(), encodedSound_.size(), &key);
    return WriteSoundRecords(out);
}

// Hands the encoder's records in `encodedSound_` to the writer, one AAC
// frame per packet.
bool WorkerRun::WriteSoundRecords(int32_t bytes) {
    if (bytes < 0) return Failed("the sound encoder failed");
    size_t offset = 0;
    const size_t end = static_cast<size_t>(bytes);
    while (offset + 2 <= end) {
        const int32_t length = encodedSound_[offset] | (encodedSound_[offset + 1] << 8);
        if (offset + 2 + static_cast<size_t>(length) > end) break;
        mp4::Mp4Packet packet;
        packet.data = encodedSound_.data() + offset + 2;
        packet.size = length;
        packet.trackIndex = audioTrack_;
        packet.key = true;
        if (const int32_t result = writer_->WriteSample(packet); result != 0) return WriteFailed(result);
        ++soundFramesWritten_;
        offset += static_cast<size_t>(length) + 2;
    }
    return true;
}

// Ends the sound: what the resampler holds back, the encoder's last,
// incomplete frame and the frames it holds back go into the file, and the
// sound track is presented from the encoder's first real sample to its
// last, its start-up delay and the silence that completes the last frame
// left out.
bool WorkerRun::DrainSound() {
    if (!soundEncoder_ || !writer_ || !writer_->opened() || audioTrack_ < 0) return true;
    bool ok = true;
    if (soundConverter_) {
        const int32_t n = soundConverter_->Flush(convertedSound_.data(), convertedSound_.size());
        ok = EncodeSound(convertedSound_.data(), static_cast<size_t>(n));
    }
    ok = WriteSoundRecords(soundEncoder_->Flush(encodedSound_.data(), encodedSound_.size())) && ok;
    const int32_t edit = writer_->SetEdit(audioTrack_, soundEncoder_->delay(), soundEncoder_->samplesTaken());
    return (edit == 0 || WriteFailed(edit)) && ok;
}

bool WorkerRun::EndPass() {
    bool ok = DrainSound();
    --passesLeft_;
    if (videoEncoder_) {
        videoEncoder_->Close();
        videoEncoder_.reset();
    }
    if (soundEncoder_) {
        soundEncoder_->Close();
        soundEncoder_.reset();
    }
    if (soundConverter_) {
        soundConverter_->Close();
        soundConverter_.reset();
    }
    if (writer_) {
        if (writer_->opened()) {
            if (const int32_t result = writer_->Finish(); result != 0) ok = WriteFailed(result);
        }
        writer_->Close();
        writer_.reset();
    }
    return ok;
}

bool WorkerRun::ReopenSource() {
    const auto giveUp = Clock::now() + kReopenLimit;
    std::string why;
    do {
        source_.Close();
        std::this_thread::sleep_for(kRestartPause);
        if (source_.Reopen(&why)) return true;
    } while (Clock::now() < giveUp);
    return Failed("the input could not be opened again for the second pass" + (why.empty() ? "" : ": " + why));
}

void WorkerRun::Cleanup() {
    if (writer_) {
        // A stopped file keeps its sound to the last sample read, is
        // finished as a shorter movie and takes its name, when some player
        // takes it.
        DrainSound();
        const bool finished = writer_->opened() && writer_->Finish() == 0;
        writer_->Close();
        writer_.reset();
        if (stopped_ && finished && Playable()) SaveOutputs();
    }
    if (!statsPath_.empty()) RemoveStatistics(statsPath_);
    // What has not taken its name goes: a failed file, a stopped one with
    // nothing in it, or the first of two passes.
    movie_.Discard();
    thumbnail_.Discard();
    if (!completed_) source_.Stop();
    if (soundConverter_) soundConverter_->Close();
    if (soundEncoder_) soundEncoder_->Close();
    if (videoEncoder_) videoEncoder_->Close();
    soundConverter_.reset();
    soundEncoder_.reset();
    videoEncoder_.reset();
    converter_.Free();
    current_ = raw_ = nullptr;
    heldPicture_.reset();
    planesHeld_ = false;
}

void WorkerMain(ConversionJob* job) {
    WorkerRun run(*job);
    run.Run();
}

}  // namespace

int32_t OpenJobInput(ConversionJob& job, const std::string& inputPath, settings::DeviceKind device,
                     std::string* reason) {
    auto fail = [reason](std::string why) {
        if (reason != nullptr) *reason = std::move(why);
        return -1;
    };
    job.hasVideo = false;
    job.hasAudio = false;
    job.inputPath = inputPath;
    job.device = device;
    job.source = std::make_unique<source::MediaSource>();
    std::string why;
    if (!job.source->Open(inputPath, &why)) return fail(why.empty() ? "cannot be opened" : why);
    job.hasVideo = job.source->hasVideo;
    job.hasAudio = job.source->hasAudio;
    if (!job.hasVideo && !job.hasAudio) return fail("no picture or sound stream that can be decoded");
    // The PSP layout holds exactly one picture track and one sound track.
    if (device == settings::DeviceKind::Psp && !job.hasAudio) return fail("no sound: the PSP needs pictures and sound");
    if (device == settings::DeviceKind::Psp && !job.hasVideo) return fail("no pictures: the PSP needs pictures and sound");
    return 0;
}

int32_t StartConversion(ConversionJob& job, const std::string& outputPath, ProgressSink& sink) {
    if (!job.source || job.thread.joinable()) return -1;
    {
        std::lock_guard lock(job.outputMutex);
        job.outputPath = outputPath;
        job.outputSaved = false;
    }
    job.sink = &sink;
    try {
        job.thread = std::thread(WorkerMain, &job);
    } catch (const std::system_error&) {
        return -1;
    }
    return 0;
}

void EndConversion(ConversionJob& job) {
    if (job.thread.joinable()) job.thread.join();
    if (job.source) {
        job.source->Close();
        job.source.reset();
    }
    job.hasVideo = false;
    job.hasAudio = false;
}

WorkerEngine::~WorkerEngine() { End(); }

int32_t WorkerEngine::OpenInput(const std::string& inputPath, std::string* reason) {
    End();
    job_ = std::make_unique<ConversionJob>();
    return OpenJobInput(*job_, inputPath, device_, reason);
}

bool WorkerEngine::MoveOutput(const std::string& outputPath) {
    if (!job_ || !job_->thread.joinable()) return false;
    std::lock_guard lock(job_->outputMutex);
    if (job_->outputSaved) return false;
    job_->outputPath = outputPath;
    return true;
}

int32_t WorkerEngine::Start(const std::string& outputPath, const settings::JobParams& params,
                            ProgressSink& sink) {
    if (!job_) return -1;
    job_->video = params.video;
    job_->video.encoderThreads = encoderThreads_;
    job_->audio = params.audio;
    job_->videoCodec = params.videoCodec;
    return StartConversion(*job_, outputPath, sink);
}

void WorkerEngine::End() {
    if (!job_) return;
    EndConversion(*job_);
    job_.reset();
}

}  // namespace engine
