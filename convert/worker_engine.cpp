/*
 * Prepares a conversion job from an input file and runs it on a thread of its own; WorkerEngine
 * holds at most one job at a time. OpenInput ends any earlier job, reads the chosen disc title
 * when one is set, and opens the source through OpenJobInput. Start copies the picture and sound
 * settings into the job and starts RunConversion. While that thread runs, MoveOutput can change
 * the output path under outputMutex until the output is saved. End waits for the thread, closes
 * the source and keeps the job's outcome flags.
 */
#include "convert/conversion_worker.h"

#include <cerrno>
#include <filesystem>
#include <exception>
#include <functional>
#include <new>

#include "convert/conversion_job.h"
#include "disc/disc.h"
#include "source/input_file.h"
#include "source/media_source.h"

namespace engine {

ConversionJob::ConversionJob() = default;
ConversionJob::~ConversionJob() {
    // RunConversion holds a reference to the job, so the job waits for its thread before it goes
    // away.
    if (thread.joinable()) thread.join();
}

int32_t OpenJobInput(ConversionJob& job, const std::string& inputPath, settings::DeviceKind device,
                     std::string* reason, std::shared_ptr<const media::DiscTitle> title) {
    auto fail = [reason](std::string why) {
        if (reason != nullptr) *reason = std::move(why);
        return -1;
    };
    // Cleared first, so a failed open leaves both flags false.
    job.hasVideo = false;
    job.hasAudio = false;
    job.inputPath = inputPath;
    // A name set earlier is kept, such as a disc title's name from OpenInput; otherwise
    // "/in/Movie.avi" gives "Movie".
    if (job.name.empty()) job.name = std::filesystem::path(inputPath).stem().string();
    job.title = title;
    job.device = device;
    job.source = std::make_unique<source::MediaSource>();
    const source::SoundRequest sound{job.tracks.preferences.soundLanguages, job.tracks.choice.soundTrack};
    if (const media::Result opened = job.source->Open(inputPath, sound, std::move(title)); !opened.ok())
        return fail(opened.reason.empty() ? "cannot be opened" : opened.reason);
    job.hasVideo = job.source->hasVideo;
    job.hasAudio = job.source->hasAudio;
    if (!job.hasVideo && !job.hasAudio) return fail("no picture or sound stream that can be decoded");
    // The PSP layout holds exactly one picture track and one sound track.
    if (device == settings::DeviceKind::Psp && !job.hasAudio) {
        // When the source found sound tracks it could not decode, the message names those tracks.
        const std::vector<int32_t>& undecodable = job.source->undecodableSound();
        if (!undecodable.empty())
            return fail("no sound: " + source::TrackNumbers(job.source->tracks().sound, undecodable) +
                        " could not be decoded, and the PSP needs pictures and sound");
        return fail("no sound: the PSP needs pictures and sound");
    }
    if (device == settings::DeviceKind::Psp && !job.hasVideo) return fail("no pictures: the PSP needs pictures and sound");
    return 0;
}

int32_t StartConversion(ConversionJob& job, const std::string& outputPath, ProgressSink& sink) {
    // Refused when no source is open or a conversion thread is already running.
    if (!job.source || job.thread.joinable()) return -1;
    {
        // Taken under the same mutex MoveOutput uses to change the path.
        std::lock_guard lock(job.outputMutex);
        job.outputPath = outputPath;
        job.outputSaved = false;
    }
    // Only the sink's address is kept, so it has to stay alive until End has joined the thread.
    job.sink = &sink;
    try {
        // std::thread throws when no thread can be started; job.thread then stays empty, so a
        // later start can try again.
        job.thread = std::thread(RunConversion, std::ref(job));
    } catch (const std::exception&) {  // no thread to be had
        return -1;
    }
    return 0;
}

void EndConversion(ConversionJob& job) {
    // The source is closed only after the thread that reads it has finished.
    if (job.thread.joinable()) job.thread.join();
    if (job.source) {
        job.source->Close();
        job.source.reset();
    }
    job.hasVideo = false;
    job.hasAudio = false;
}

WorkerEngine::WorkerEngine(settings::DeviceKind device, int32_t encoderThreads)
    : device_(device), encoderThreads_(encoderThreads) {}

WorkerEngine::~WorkerEngine() { End(); }

media::Result WorkerEngine::OpenInput(const std::string& inputPath) {
    // Ending first joins any running job and saves its flags, which the next two lines then clear
    // for the new job.
    End();
    outputWritten_ = false;
    earlierKept_ = false;
    std::string reason;
    try {
        job_ = std::make_unique<ConversionJob>();
        job_->tracks = tracks_;
        std::shared_ptr<const media::DiscTitle> title;
        // A title number above zero opens one title of a disc; the title is copied into a
        // shared_ptr so the job keeps it after the Disc is gone.
        if (title_ > 0) {
            media::ResultOr<disc::Disc> read = disc::ReadDisc(inputPath);
            if (!read.ok()) return read.result;
            const media::DiscTitle* found = disc::TitleNumbered(read.value, title_);
            if (found == nullptr) return media::Result::Failure(ENOENT, "the disc has no title " + std::to_string(title_));
            title = std::make_shared<const media::DiscTitle>(*found);
            job_->name = titleName_;
        }
        if (OpenJobInput(*job_, inputPath, device_, &reason, std::move(title)) == 0) return media::Result::Ok();
        return media::Result::Failure(EINVAL, reason);
    } catch (const std::bad_alloc&) {
        return media::Result::Failure(ENOMEM, source::SystemErrorText(ENOMEM));
    }
}

void WorkerEngine::SetFactEdits(const FactEdits& edits) {
    // Ignored once the conversion thread is running.
    if (job_ && !job_->thread.joinable()) job_->factEdits = edits;
}

bool WorkerEngine::MoveOutput(const std::string& outputPath) {
    if (!job_ || !job_->thread.joinable()) return false;
    std::lock_guard lock(job_->outputMutex);
    // Fails when no conversion is running or the output already has its final name.
    if (job_->outputSaved) return false;
    job_->outputPath = outputPath;
    return true;
}

media::Result WorkerEngine::Start(const std::string& outputPath, const settings::JobParams& params,
                                  ProgressSink& sink) {
    if (!job_) return media::Result::Failure(EINVAL, "no input is open");
    job_->video = params.video;
    // The engine's thread count replaces whatever the settings carry.
    job_->video.encoderThreads = encoderThreads_;
    job_->audio = params.audio;
    job_->videoCodec = params.videoCodec;
    if (StartConversion(*job_, outputPath, sink) == 0) return media::Result::Ok();
    return media::Result::Failure(EAGAIN, "the conversion could not be started");
}

void WorkerEngine::End() {
    if (!job_) return;
    EndConversion(*job_);
    // Read only after EndConversion has joined the thread, and before the job is freed.
    outputWritten_ = job_->outputWritten;
    earlierKept_ = job_->earlierKept;
    job_.reset();
}

}  // namespace engine
