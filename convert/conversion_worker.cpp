// The worker thread of one file: the input's pictures and sound read once
// (or twice, for two passes), brought to the output's shape and rate,
// encoded and written into the MP4 file.
#include "convert/worker_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "convert/burned_subtitles.h"
#include "convert/picture_choice.h"
#include "convert/thumbnail_writer.h"
#include "convert/worker_steps.h"
#include "mp4/output_file.h"
#include "source/input_file.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRestartPause = std::chrono::milliseconds(200);
constexpr auto kReopenLimit = std::chrono::seconds(5);

// Whether writing `output` would overwrite `input`.
bool SameFile(const std::string& input, const std::string& output) {
    std::error_code ec;
    if (std::filesystem::equivalent(input, output, ec) && !ec) return true;
    auto a = std::filesystem::weakly_canonical(input, ec);
    if (ec) return false;
    auto b = std::filesystem::weakly_canonical(output, ec);
    return !ec && a == b;
}

}  // namespace

bool WorkerRun::Failed(std::string reason) {
    if (failure_.empty()) failure_ = std::move(reason);
    return false;
}

Ending WorkerRun::Failure() const {
    return {Outcome::Failed, failure_.empty() ? std::string("the conversion failed") : failure_};
}

std::string WorkerRun::OutputPath() {
    std::lock_guard lock(job_.outputMutex);
    return job_.outputPath;
}

// A failed write of the output, with what the failure says of itself.
bool WorkerRun::WriteFailed(const media::Result& result) {
    std::string reason = "cannot write " + OutputPath();
    if (!result.reason.empty()) reason += ": " + result.reason;
    return Failed(std::move(reason));
}

bool WorkerRun::Playable() const {
    if (job_.device == settings::DeviceKind::Psp) return picturesWritten_ > 0 && soundFramesWritten_ > 0;
    return picturesWritten_ + soundFramesWritten_ > 0;
}

bool WorkerRun::SaveOutputs(StagedFile::Existing existing) {
    // Once saved, the name stays: the owner can no longer change it.
    std::unique_lock lock(job_.outputMutex);
    job_.outputSaved = true;
    const std::string path = job_.outputPath;
    lock.unlock();
    if (const media::Result saved = movie_.Save(path, existing); !saved.ok()) {
        thumbnail_.Discard();
        return WriteFailed(saved);
    }
    job_.outputWritten = true;
    // The thumbnail follows its movie; without it the movie still plays.
    if (thumbnail_.created()) thumbnail_.Save(ThumbnailPathOf(path));
    return true;
}

void WorkerRun::Report(const Ending& end) {
    if (end.outcome == Outcome::Completed)
        sink_.OnProgress(100, 0);
    else if (end.outcome == Outcome::Failed && !stopAnswered_)
        sink_.OnFailure(end.reason, passesLeft_);
}

// ---- The run -----------------------------------------------------------

Ending WorkerRun::Run() {
    if (!Prepare()) return Failure();
    if (!statistics_.path().empty()) {
        const PassEnd first = FirstPass();
        if (first == PassEnd::Stopped) return {Outcome::Canceled, {}};
        if (first == PassEnd::Failed || !ReopenSource()) return Failure();
    }
    return FinalPass();
}

// Pictures for the encoder's statistics, and the sound's loudness when it
// is to be evened; no output.
PassEnd WorkerRun::FirstPass() {
    passesLeft_ = 2;
    video_.passMode = 1;
    Pass pass(false);
    if (!OpenVideoEncoder(pass) || !OpenMeter(pass)) return PassEnd::Failed;
    // Otherwise the sound is not read at all: the decoders must not wait
    // for it.
    if (job_.hasAudio && !pass.sound && source_.audioSink()) source_.audioSink()->SetEnded();
    const PassEnd end = ReadAndEncode(pass);
    // The frames the encoder still holds belong to the statistics too.
    if (end == PassEnd::Done && !DrainVideo(pass)) return PassEnd::Failed;
    // The final pass evens the sound with one gain where its peaks allow.
    if (end == PassEnd::Done && pass.sound && pass.sound->Drain([](std::span<const uint8_t>) { return true; }))
        audio_.measured = pass.sound->Measured();
    return end;
}  // the encoder closes here, writing out its statistics

Ending WorkerRun::FinalPass() {
    passesLeft_ = 1;
    if (!statistics_.path().empty()) video_.passMode = 2;
    Pass pass(true);
    if (!OpenVideoEncoder(pass) || !OpenSound(pass) || !OpenWriter(pass)) return Failure();
    const PassEnd end = ReadAndEncode(pass);
    if (end == PassEnd::Failed) return Failure();
    // A stopped file keeps every picture it was given, as a finished one.
    const bool drained = DrainVideo(pass);
    if (end == PassEnd::Stopped) {
        KeepStopped(pass);
        return {Outcome::Canceled, {}};
    }
    if (!drained || !EndSound(pass)) return Failure();
    TagMovie(pass);
    if (const media::Result finished = pass.writer->Finish(); !finished.ok()) {
        WriteFailed(finished);
        return Failure();
    }
    // Not one picture or sound frame came out of the encoders (a sound
    // shorter than one encoder frame): an empty movie would pass for a
    // conversion. The PSP takes no movie without both tracks.
    if (picturesWritten_ + soundFramesWritten_ == 0)
        Failed("too short: not one picture or sound frame could be encoded");
    else if (!Playable())
        Failed(std::string("the PSP needs pictures and sound, and no ") +
               (picturesWritten_ == 0 ? "picture" : "sound") + " could be encoded");
    if (!failure_.empty() || !SaveOutputs()) return Failure();
    if (subtitles_ && subtitles_->skipped() > 0) {
        const int64_t n = subtitles_->skipped();
        sink_.OnWarning(std::to_string(n) + (n == 1 ? " damaged subtitle packet" : " damaged subtitle packets") +
                        " left out");
    }
    return {Outcome::Completed, {}};
}

// A stopped file keeps its sound to the last sample read, is finished as a
// shorter movie and takes its name, when some player takes it and the name
// is free: a stop never replaces a file that was there before.
void WorkerRun::KeepStopped(Pass& pass) {
    EndSound(pass);
    TagMovie(pass);
    if (pass.writer->Finish().ok() && Playable()) SaveOutputs(StagedFile::Existing::Keep);
}

bool WorkerRun::OutputNameTaken() {
    struct stat st {};
    return outputMade_ && ::lstat(OutputPath().c_str(), &st) == 0;
}

bool WorkerRun::ReopenSource() {
    const auto giveUp = Clock::now() + kReopenLimit;
    media::Result opened;
    do {
        source_.Close();
        std::this_thread::sleep_for(kRestartPause);
        opened = source_.Reopen();
        if (opened.ok()) return true;
    } while (Clock::now() < giveUp);
    return Failed("the input could not be opened again for the second pass" +
                  (opened.reason.empty() ? "" : ": " + opened.reason));
}

// ---- Before the first pass ---------------------------------------------

bool WorkerRun::Prepare() {
    const std::string output = OutputPath();
    if (SameFile(job_.inputPath, output)) return Failed("the output would be written over the input");
    // A sound track that could not be decoded: another stands in, or the
    // movie goes without sound, and the user hears of it.
    const source::StreamFacts* sound = source_.soundStream();
    const std::string soundWords =
        source::UndecodableSoundText(source_.tracks().sound, source_.undecodableSound(), sound ? sound->index : -1);
    if (!soundWords.empty()) sink_.OnWarning(soundWords);
    // The movie is written beside its own name, with no name (or a hidden
    // one) until it is finished. Made now, so that a folder that cannot
    // take it fails the file before any work.
    if (const media::Result made = movie_.Create(output); !made.ok()) return WriteFailed(made);
    outputMade_ = true;
    if (job_.hasVideo && !PrepareVideo()) return false;
    if (job_.hasAudio && !PrepareAudio()) return false;
    sourceDuration_ = source_.duration > 0 ? source_.duration : 0;
    duration_ = sourceDuration_ > 0 ? sourceDuration_ : kDefaultDuration;
    if (job_.hasVideo) frameDuration_ = FrameDuration(video_.frameRateNum, video_.frameRateDen);
    tagging_.Prepare(job_.inputPath, job_.name, job_.factEdits, job_.device, sourceDuration_);
    if (!tagging_.note().empty()) sink_.OnWarning(tagging_.note());
    return true;
}

bool WorkerRun::PreparePicturesOf(const source::MediaType& type) {
    const source::VideoInfoHeader* header = type.video();
    if (header == nullptr) return Failed("the pictures cannot be read");
    if (type.formattype != source::FormatType::kVideoInfo && type.formattype != source::FormatType::kMPEGVideo)
        pictures_.aspect = std::make_pair(header->pictAspectRatioX, header->pictAspectRatioY);
    pictures_.size = {header->width, header->height};
    if (pictures_.size.height < 0) {
        pictures_.size.height = -pictures_.size.height;
        pictures_.topDown = true;
        video_.flip = !video_.flip;
    }
    if (pictures_.size.width <= 0 || pictures_.size.height <= 0) return Failed("the pictures have no size");
    pictures_.layout = source::PictureLayoutOf(type.subtype);
    pictures_.rowBytes = media::RowBytes(pictures_.layout, pictures_.size.width);
    pictures_.bytes = media::PictureBytes(pictures_.layout, pictures_.size.width, pictures_.size.height);
    return true;
}

// Deinterlacing and the edges cut off, decided once: the source is opened
// again to hand out its pictures treated so, in every pass.
bool WorkerRun::TreatPictures() {
    const source::VideoInfoHeader* header = source_.videoType.video();
    if (header == nullptr) return true;
    wholePictures_ = {header->width, header->height < 0 ? -header->height : header->height};
    const PictureChoice choice = ChoosePictures(job_.inputPath, job_.title, video_, wholePictures_);
    if (!choice.failure.empty()) return Failed(choice.failure);
    if (choice.treatment.None()) {
        if (!choice.words.empty()) sink_.OnNote(choice.words);
        return true;
    }
    source_.SetPictureTreatment(choice.treatment);
    if (const media::Result opened = source_.Reopen(); !opened.ok())
        return Failed("the input could not be opened again" + (opened.reason.empty() ? "" : ": " + opened.reason));
    cropped_ = !choice.treatment.crop.None();
    crop_ = choice.treatment.crop;
    sink_.OnNote(choice.words);
    return true;
}

bool WorkerRun::PrepareVideo() {
    if (!TreatPictures() || !PreparePicturesOf(source_.videoType)) return false;
    // The "source aspect" setting states the whole picture's shape.
    if (cropped_ && !pictures_.aspect)
        pictures_.aspect = CroppedShape(video_.sourceAspect, wholePictures_, pictures_.size);
    ResolveSize(video_, pictures_.size.width, pictures_.size.height);
    if (video_.width <= 0 || video_.height <= 0) return Failed("the picture size is not usable");
    if (video_.frameRateNum == 0) {
        int32_t num = 0, den = 0;
        source_.DetectFrameRate(&num, &den);
        ResolveFrameRate(video_, num, den);
    }
    if (video_.frameRateDen <= 0) return Failed("the frame rate is not usable");
    if (video_.passMode != 0) {
        if (!statistics_.Make(job_.device)) return Failed("cannot make a temporary file for the two passes");
        video_.statsFile = statistics_.path();
    }
    if (pictures_.bytes <= 0 || pictures_.bytes > INT32_MAX || pictures_.rowBytes > INT32_MAX)
        return Failed("the pictures are too large");

    const media::Bands bars =
        ComputeBars(video_.width, video_.height, video_.displayAspect, video_.sourceAspect, pictures_.aspect);
    OpenSubtitles(bars);
    const std::optional<media::PictureLayout> layout = converter_.Init(
        {pictures_.size, pictures_.layout, {video_.width, video_.height}, bars, video_.flip, subtitles_ != nullptr});
    if (!layout) return Failed("the pictures cannot be converted to the chosen size");
    video_.inputFormat = *layout;
    const size_t encodedSize = static_cast<size_t>(video_.width) * static_cast<size_t>(video_.height) * 4;
    return encodedPicture_.Assign(encodedSize) || Failed(source::SystemErrorText(ENOMEM));
}

// Subtitles that cannot be had leave the pictures as they are, and say so.
void WorkerRun::OpenSubtitles(const media::Bands& bars) {
    const subtitles::OutputFrame frame{{video_.width, video_.height}, bars, pictures_.size, crop_,
                                       OutputPixelAspect(video_)};
    const auto stopped = [this] { return sink_.CancelRequested(); };
    std::string warning;
    subtitles_ = OpenBurnedSubtitles(source_, job_.tracks, frame, stopped, &warning);
    if (!warning.empty() && !stopped()) sink_.OnWarning(warning);
}

bool WorkerRun::PrepareAudio() {
    const source::WaveFormat* wave = source_.audioType.wave();
    if (wave == nullptr || wave->channels == 0 || wave->samplesPerSec == 0 || wave->bitsPerSample == 0 ||
        wave->avgBytesPerSec == 0)
        return Failed("the sound format cannot be read");
    wave_ = *wave;
    ResolveAudio(audio_, static_cast<int32_t>(wave_.samplesPerSec), wave_.channels);
    return sound_.Assign(size_t{wave_.avgBytesPerSec} * 2) || Failed(source::SystemErrorText(ENOMEM));
}

// ---- Opening a pass ----------------------------------------------------

bool WorkerRun::OpenVideoEncoder(Pass& pass) {
    if (!job_.hasVideo) return true;
    pass.video = codec::CreateVideoEncoder(job_.videoCodec);
    return pass.video->Open(video_).ok() || Failed("the video encoder cannot take these settings");
}

bool WorkerRun::OpenSound(Pass& pass) {
    if (!job_.hasAudio) return true;
    pass.sound = std::make_unique<SoundChain>();
    std::string why;
    return pass.sound->Open(wave_, audio_, &why) || Failed(why);
}

bool WorkerRun::OpenMeter(Pass& pass) {
    if (!job_.hasAudio || audio_.volume != settings::VolumeMode::Even) return true;
    pass.sound = std::make_unique<SoundChain>();
    std::string why;
    return pass.sound->OpenMeter(wave_, audio_, &why) || Failed(why);
}

bool WorkerRun::OpenWriter(Pass& pass) {
    pass.writer = std::make_unique<mp4::Mp4Writer>();
    mp4::Mp4Writer& writer = *pass.writer;
    std::unique_ptr<mp4::OutputFile> file = mp4::OutputFileOn(::fcntl(movie_.Descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!file) return WriteFailed(media::Result::SystemFailure(errno));
    const mp4::Mp4Layout layout = job_.device == settings::DeviceKind::Psp ? mp4::Mp4Layout::Psp : mp4::Mp4Layout::Ipod;
    if (const media::Result opened = writer.Open(layout, std::move(file)); !opened.ok()) return WriteFailed(opened);
    if (job_.hasVideo) {
        const media::ResultOr<int32_t> track = writer.AddVideoTrack(
            job_.videoCodec, video_.bitrateKbps, video_.width, video_.height, video_.frameRateDen, video_.frameRateNum);
        if (!track.ok()) return WriteFailed(track.result);
        pass.videoTrack = track.value;
    }
    if (job_.hasAudio) {
        const media::ResultOr<int32_t> track = writer.AddAudioTrack(audio_.bitrateKbps, audio_.sampleRate,
                                                                     audio_.channels, pass.sound->samplesPerFrame());
        if (!track.ok()) return WriteFailed(track.result);
        pass.audioTrack = track.value;
        const std::span<const uint8_t> config = pass.sound->DecoderConfig();
        if (!config.empty()) {
            const media::Result stored =
                writer.SetDecoderConfig(pass.audioTrack, config.data(), static_cast<int32_t>(config.size()));
            if (!stored.ok()) return WriteFailed(stored);
        }
    }
    const media::Result written = writer.WriteHeader();
    return written.ok() || WriteFailed(written);
}

// ---- One pass ----------------------------------------------------------

PassEnd WorkerRun::ReadAndEncode(Pass& pass) {
    pass.pictureActive = job_.hasVideo;
    // The first pass reads the sound only to measure it.
    pass.soundActive = job_.hasAudio && (pass.final || pass.sound != nullptr);
    if (subtitles_) subtitles_->Restart();
    if (pass.pictureActive) StartPictures(pass);
    // A picture stream (never cover art: the source leaves that out) that
    // gives not one picture: the movie would be sound alone.
    if (job_.hasVideo && !pass.pictureActive) {
        Failed("the pictures could not be decoded");
        return PassEnd::Failed;
    }
    if (pass.soundActive) ReadSound(pass);
    // Nothing at all to read: an empty output would pass for a conversion.
    if (pass.final && !pass.pictureActive && !pass.soundActive) {
        Failed("nothing could be read from the input");
        return PassEnd::Failed;
    }

    // Pictures and sound in the order of their times; the rest of the
    // sound once the pictures have ended.
    while (pass.soundActive) {
        if (!pass.pictureActive) {
            while (pass.soundActive) {
                const int64_t consumed = SoundTimeConsumed(pass);
                if (!SoundStep(pass)) return PassEnd::Failed;
                if (!job_.hasVideo && !Report(pass, consumed)) return PassEnd::Stopped;
            }
            break;
        }
        const bool ok = pass.picture.time() <= pass.soundTime ? PictureStep(pass) : SoundStep(pass);
        if (!ok) return PassEnd::Failed;
        if (!Report(pass, pass.slotTime)) return PassEnd::Stopped;
    }
    while (pass.pictureActive) {
        if (!PictureStep(pass)) return PassEnd::Failed;
        if (!Report(pass, pass.slotTime)) return PassEnd::Stopped;
    }
    return Pad(pass) ? PassEnd::Done : PassEnd::Failed;
}

// The first picture; in the PSP's final pass the thumbnail is made from it
// as the source gave it, before it is converted.
void WorkerRun::StartPictures(Pass& pass) {
    if (!pass.picture.Take(source_, pictures_)) {
        pass.pictureActive = false;
        return;
    }
    if (job_.device != settings::DeviceKind::Psp || !pass.final) return;
    const RawPicture raw{pass.picture.Raw(), static_cast<size_t>(pictures_.bytes), pictures_.size.width,
                         pictures_.size.height, pictures_.layout, pictures_.topDown};
    // Beside the movie under a hidden name too; a thumbnail that cannot be
    // made leaves none.
    if (thumbnail_.Create(ThumbnailPathOf(OutputPath())).ok() && !tagging_.WriteThumbnail(thumbnail_.Descriptor(), raw))
        thumbnail_.Discard();
}

// The last picture held on screen to the end of the source (or of what was
// read of it).
bool WorkerRun::Pad(Pass& pass) {
    if (!job_.hasVideo || !pass.picture.Any()) return true;
    const int64_t soundEnd = pass.final && job_.hasAudio ? SoundTimeConsumed(pass) : 0;
    const int64_t pictureEnd = pass.picture.time() + static_cast<int64_t>(frameDuration_);
    const int64_t target = PaddingTarget(sourceDuration_, soundEnd, std::max(soundEnd, pictureEnd));
    while (NeedsPadding(pass.framesOut, frameDuration_, target))
        if (!EncodeCurrent(pass)) return false;
    return true;
}

bool WorkerRun::Report(Pass& pass, int64_t reached) {
    sink_.NoteDetail(reached, duration_, pass.framesOut);
    if (sink_.OnProgress(ProgressPercent(reached, duration_), passesLeft_)) return true;
    stopAnswered_ = true;
    return false;
}

// ---- The picture step --------------------------------------------------

// Slot k shows the first picture that starts at or after its time: a
// picture whose slot has passed gives way to the next, which is read now;
// otherwise the picture in hand fills this slot.
bool WorkerRun::PictureStep(Pass& pass) {
    pass.slotTime = SlotTime(pass.framesOut, frameDuration_);
    if (PictureIsPast(pass.slotTime, pass.picture.time(), frameDuration_)) {
        if (!pass.picture.Take(source_, pictures_)) pass.pictureActive = false;
        return true;
    }
    return EncodeCurrent(pass);
}

bool WorkerRun::EncodeCurrent(Pass& pass) {
    TakeDueThumbnail(pass);
    pass.picture.Convert(converter_, pictures_);
    const uint8_t* picture = pass.picture.converted();
    // Subtitles go by the time of the picture shown.
    if (subtitles_ && picture != nullptr)
        picture = subtitles_->Draw(picture, SubtitleTime(SlotTime(pass.framesOut, frameDuration_),
                                                         pass.picture.time(), frameDuration_));
    TakeDuePicture(pass, false);
    if (EncodePicture(pass, picture, pass.picture.convertedBytes()) < 0) return false;
    ++pass.framesOut;
    return true;
}

// The PSP's thumbnail of the picture due, as the source gave it (before it
// is converted); the iPod's picture as the encoder takes it.
void WorkerRun::TakeDueThumbnail(Pass& pass) {
    if (!pass.final || !thumbnail_.created() || !tagging_.PictureDue(pass.slotTime)) return;
    tagging_.TakeThumbnail(thumbnail_.Descriptor(), {pass.picture.Raw(), static_cast<size_t>(pictures_.bytes),
                                               pictures_.size.width, pictures_.size.height, pictures_.layout,
                                               pictures_.topDown});
}

void WorkerRun::TakeDuePicture(Pass& pass, bool atEnd) {
    if (!pass.final || pass.picture.convertedBytes() <= 0 || !tagging_.PictureDue(atEnd ? INT64_MAX : pass.slotTime))
        return;
    tagging_.TakePicture(pass.picture.converted(), video_.inputFormat, {video_.width, video_.height});
}

// A video shorter than the picture's time gives its last picture.
void WorkerRun::TagMovie(Pass& pass) {
    TakeDuePicture(pass, true);
    if (std::optional<mp4::MovieTags> tags = tagging_.Tags()) pass.writer->SetTags(std::move(*tags));
}

// Encodes `picture` (null: takes out the next frame the encoder still holds)
// and, in the final pass, writes the frame that comes out. Returns its bytes,
// 0 when none came, -1 on failure.
int32_t WorkerRun::EncodePicture(Pass& pass, const uint8_t* picture, int32_t bytes) {
    bool key = false;
    const int32_t n = pass.video->Encode(picture, static_cast<size_t>(bytes), encodedPicture_.data(),
                                         encodedPicture_.size(), &key);
    if (n < 0) {
        Failed("the video encoder failed");
        return -1;
    }
    if (n == 0 || !pass.final) return n;
    if (!pass.configStored) {
        const uint8_t* config = nullptr;
        const int32_t length = pass.video->GetDecoderConfig(&config);
        if (length > 0) {
            if (const media::Result stored = pass.writer->SetDecoderConfig(pass.videoTrack, config, length);
                !stored.ok()) {
                WriteFailed(stored);
                return -1;
            }
        }
        pass.configStored = true;
    }
    if (const media::Result written =
            pass.writer->WriteVideoFrame(encodedPicture_.data(), n, pass.videoTrack, key ? 1 : 0);
        !written.ok()) {
        WriteFailed(written);
        return -1;
    }
    ++picturesWritten_;
    return n;
}

// The video encoder's threads work some pictures behind: the frames it
// still holds end the pass.
bool WorkerRun::DrainVideo(Pass& pass) {
    if (!pass.video) return true;
    int32_t n = 0;
    do {
        n = EncodePicture(pass, nullptr, 0);
    } while (n > 0);
    return n == 0;
}

// ---- The sound step ----------------------------------------------------

int64_t WorkerRun::SoundTimeConsumed(const Pass& pass) const {
    return ConsumedTime(pass.samplesConsumed, wave_.channels, static_cast<int32_t>(wave_.samplesPerSec));
}

// Silence first where the source's sound has a gap, then the block read
// last; then the next block is read.
bool WorkerRun::SoundStep(Pass& pass) {
    const auto write = [this, &pass](std::span<const uint8_t> frame) { return WriteSoundFrame(pass, frame); };
    const uint64_t silence = SilenceSamples(pass.soundTime, SoundTimeConsumed(pass),
                                            static_cast<int32_t>(wave_.samplesPerSec), wave_.channels);
    if (silence > 0) {
        if (!pass.sound->TakeSilence(silence, write)) return Failed("the sound encoder failed");
        pass.samplesConsumed += silence;
    }
    if (!pass.sound->Take(sound_.data(), static_cast<size_t>(pass.soundBytes), write))
        return Failed("the sound encoder failed");
    pass.samplesConsumed += static_cast<uint64_t>(pass.soundBytes) * 8 / wave_.bitsPerSample;
    ReadSound(pass);
    return true;
}

void WorkerRun::ReadSound(Pass& pass) {
    const int32_t n = source_.ReadSample(sound_.data(), static_cast<int32_t>(sound_.size()), &pass.soundTime,
                                         source::StreamKind::Audio);
    if (n <= 0) {
        pass.soundActive = false;
        return;
    }
    pass.soundBytes = n;
}

bool WorkerRun::WriteSoundFrame(Pass& pass, std::span<const uint8_t> frame) {
    mp4::Mp4Packet packet;
    packet.data = frame.data();
    packet.size = static_cast<int32_t>(frame.size());
    packet.trackIndex = pass.audioTrack;
    packet.key = true;
    if (const media::Result written = pass.writer->WriteSample(packet); !written.ok()) return WriteFailed(written);
    ++soundFramesWritten_;
    return true;
}

// Ends the sound: what the conversion and the encoder hold back goes into
// the file, and the sound track is presented from the encoder's first real
// sample to its last, its start-up delay and the silence that completes
// the last frame left out.
bool WorkerRun::EndSound(Pass& pass) {
    if (!pass.sound || pass.audioTrack < 0) return true;
    const bool drained =
        pass.sound->Drain([this, &pass](std::span<const uint8_t> frame) { return WriteSoundFrame(pass, frame); }) ||
        Failed("the sound encoder failed");
    const media::Result edit = pass.writer->SetEdit(pass.audioTrack, pass.sound->delay(), pass.sound->samplesTaken());
    return (edit.ok() || WriteFailed(edit)) && drained;
}

// Nothing leaves the thread: whatever is thrown on the way (no memory)
// fails the file, unless the file had been stopped already. The owners of
// what the run made let it go as they end, before the file's end is told.
void RunConversion(ConversionJob& job) {
    WorkerRun run(job);
    Ending end;
    try {
        end = run.Run();
    } catch (const std::bad_alloc&) {
        end = {Outcome::Failed, source::SystemErrorText(ENOMEM)};
    } catch (...) {
        end = {Outcome::Failed, "the conversion failed"};
    }
    if (end.outcome != Outcome::Completed) {
        job.source->Stop();
        job.earlierKept = !job.outputWritten && run.OutputNameTaken();
    }
    run.Report(end);
}

}  // namespace engine
