// The per-file conversion job.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/video_codec.h"
#include "settings/settings.h"

namespace source {
class MediaSource;
}

namespace engine {

class ProgressSink;

// The per-file context of one conversion.
struct ConversionJob {
    ConversionJob();
    ~ConversionJob();
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    std::string inputPath;
    // The final output path. Until the worker has saved the file under it,
    // the owner may change the name (under `outputMutex`).
    std::string outputPath;
    std::mutex outputMutex;
    bool outputSaved = false;
    ProgressSink* sink = nullptr;  // not owned
    settings::DeviceKind device = settings::DeviceKind::Ipod;
    media::VideoCodec videoCodec = media::VideoCodec::H264;
    settings::VideoJobParams video;
    settings::AudioJobParams audio;
    std::unique_ptr<source::MediaSource> source;
    std::thread thread;
    bool hasVideo = false;
    bool hasAudio = false;
};

}  // namespace engine
