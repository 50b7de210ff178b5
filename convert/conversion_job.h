// The per-file conversion job, and the steps the worker engine takes with
// it on its owner's thread:
//   OpenJobInput -> fill the job's parameters -> StartConversion -> ... the
//   worker reports through the job's ProgressSink; its last report ends in
//   the sink's finish notification ... -> EndConversion.
// Inside the engine only: the desktop and the command line use WorkerEngine.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "convert/file_facts.h"
#include "media/disc_title.h"
#include "media/track_choice.h"
#include "media/video_codec.h"
#include "settings/settings.h"

namespace source {
class MediaSource;
}

namespace engine {

class ProgressSink;

struct ConversionJob {
    ConversionJob();
    ~ConversionJob();
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    std::string inputPath;
    // The disc's title converted, when the input is a disc.
    std::shared_ptr<const media::DiscTitle> title;
    // What the file is named after in its facts: the input's name without
    // its extension, or for a title the name its output takes.
    std::string name;
    // The final output path. Until the worker has saved the file under it,
    // the owner may change the name (under `outputMutex`).
    std::string outputPath;
    std::mutex outputMutex;
    bool outputSaved = false;
    // The output has its name: written by the worker, read once it ended.
    bool outputWritten = false;
    // The file ended unfinished (stopped or failed) and left the file that
    // had its output name as it was: written by the worker, read once it
    // ended.
    bool earlierKept = false;
    ProgressSink* sink = nullptr;  // not owned
    settings::DeviceKind device = settings::DeviceKind::Ipod;
    media::VideoCodec videoCodec = media::VideoCodec::H264;
    settings::VideoJobParams video;
    settings::AudioJobParams audio;
    FactEdits factEdits;  // what the user says of the file
    // Which sound stream and subtitles to use; set before OpenJobInput.
    media::TrackRequest tracks;
    std::unique_ptr<source::MediaSource> source;
    std::thread thread;
    bool hasVideo = false;
    bool hasAudio = false;
};

// Opens the job's input (the media source starts decoding). -1 when it
// cannot be opened, and for the PSP when it lacks pictures or sound;
// `reason` (when given) then tells why. After -1 call EndConversion.
// With `title`, the input is that title of the disc at `inputPath`.
int32_t OpenJobInput(ConversionJob& job, const std::string& inputPath, settings::DeviceKind device,
                     std::string* reason = nullptr, std::shared_ptr<const media::DiscTitle> title = nullptr);

// Starts the worker thread on the job, whose parameters are filled. -1 when
// the thread cannot be started.
int32_t StartConversion(ConversionJob& job, const std::string& outputPath, ProgressSink& sink);

// Waits for the worker thread to end and closes the job's input. Safe when
// nothing was started.
void EndConversion(ConversionJob& job);

// The worker thread: converts the job's input into its output and reports
// how it ended through the job's sink, exactly once. Nothing leaves it.
void RunConversion(ConversionJob& job);

}  // namespace engine
