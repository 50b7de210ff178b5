// The conversion of one file on its worker thread, as a run of passes over
// the input: the state of the whole run, and the record each pass makes new.
// Inside the engine only; RunConversion (conversion_job.h) runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "codec/picture_converter.h"
#include "codec/video_encoder.h"
#include "convert/byte_buffer.h"
#include "convert/conversion_job.h"
#include "convert/movie_tagging.h"
#include "convert/outcome.h"
#include "convert/picture_in_hand.h"
#include "convert/progress_sink.h"
#include "convert/sound_chain.h"
#include "convert/staged_file.h"
#include "convert/statistics_file.h"
#include "mp4/writer.h"
#include "source/media_source.h"
#include "subtitles/subtitle_burner.h"

namespace engine {

// Everything one pass works with, made new for each pass. Its owners close
// the encoders and the writer when the pass goes.
struct Pass {
    explicit Pass(bool isFinal) : final(isFinal) {}

    const bool final;  // the pass that writes the output
    std::unique_ptr<codec::VideoEncoder> video;
    std::unique_ptr<SoundChain> sound;       // final pass, with sound; first pass, its meter
    std::unique_ptr<mp4::Mp4Writer> writer;  // final pass
    int32_t videoTrack = -1, audioTrack = -1;
    bool configStored = false;

    bool pictureActive = false, soundActive = false;
    PictureInHand picture;
    int64_t soundTime = 0;
    int32_t soundBytes = 0;
    uint32_t framesOut = 0;
    uint64_t samplesConsumed = 0;
    int64_t slotTime = 0;
};

enum class PassEnd { Done, Stopped, Failed };

// How a file ended, and why when it failed.
struct Ending {
    Outcome outcome = Outcome::Failed;
    std::string reason;
};

class WorkerRun {
public:
    explicit WorkerRun(ConversionJob& job)
        : job_(job), sink_(*job.sink), source_(*job.source), video_(job.video), audio_(job.audio) {}
    Ending Run();
    // Tells the sink how the file ended, once: a stop has been answered by
    // the sink itself.
    void Report(const Ending& end);
    // After a file that ended unfinished: whether a file has its output's
    // name (the one it found there, left as it was).
    bool OutputNameTaken();

private:
    bool Prepare();
    bool TreatPictures();
    bool PrepareVideo();
    bool PreparePicturesOf(const source::MediaType& type);
    bool PrepareAudio();
    void OpenSubtitles(const media::Bands& bars);
    PassEnd FirstPass();
    Ending FinalPass();
    bool OpenVideoEncoder(Pass& pass);
    bool OpenSound(Pass& pass);
    bool OpenMeter(Pass& pass);
    bool OpenWriter(Pass& pass);
    PassEnd ReadAndEncode(Pass& pass);
    void StartPictures(Pass& pass);
    bool Pad(Pass& pass);
    bool PictureStep(Pass& pass);
    bool EncodeCurrent(Pass& pass);
    // The file's picture, when the one shown now is due (final pass).
    void TakeDueThumbnail(Pass& pass);
    void TakeDuePicture(Pass& pass, bool atEnd);
    // What the movie says about itself, handed to the writer before it finishes.
    void TagMovie(Pass& pass);
    int32_t EncodePicture(Pass& pass, const uint8_t* picture, int32_t bytes);
    bool DrainVideo(Pass& pass);
    bool SoundStep(Pass& pass);
    bool WriteSoundFrame(Pass& pass, std::span<const uint8_t> frame);
    bool EndSound(Pass& pass);
    void ReadSound(Pass& pass);
    bool Report(Pass& pass, int64_t reached);
    void KeepStopped(Pass& pass);
    bool ReopenSource();
    // Notes the first failure's reason; returns false for the caller to pass on.
    bool Failed(std::string reason);
    bool WriteFailed(const media::Result& result);
    Ending Failure() const;
    // The output's final path (the owner may change its name until saved).
    std::string OutputPath();
    // A movie that some player takes: something was written, and in the
    // PSP layout both a picture and a sound track.
    bool Playable() const;
    // Gives the movie (and its thumbnail) their names; with
    // StagedFile::Existing::Keep not over a file that has the name.
    bool SaveOutputs(StagedFile::Existing existing = StagedFile::Existing::Replace);
    int64_t SoundTimeConsumed(const Pass& pass) const;

    ConversionJob& job_;
    ProgressSink& sink_;
    source::MediaSource& source_;
    settings::VideoJobParams video_;
    settings::AudioJobParams audio_;
    int32_t passesLeft_ = 1;
    StatisticsFile statistics_;  // two passes only

    SourcePictures pictures_;
    media::PictureSize wholePictures_;  // as decoded, before the edges are cut off
    bool cropped_ = false;
    media::Bands crop_;  // the edges cut off every picture
    source::WaveFormat wave_;
    int64_t sourceDuration_ = 0;
    int64_t duration_ = 0;
    double frameDuration_ = 0;

    codec::PictureConverter converter_;
    std::unique_ptr<subtitles::SubtitleBurner> subtitles_;  // when subtitles are drawn in
    ByteBuffer encodedPicture_, sound_;
    // The movie and its thumbnail, under hidden names until they are
    // finished; what went into the movie.
    StagedFile movie_, thumbnail_;
    bool outputMade_ = false;  // the movie was begun beside its name
    MovieTagging tagging_;
    uint64_t picturesWritten_ = 0, soundFramesWritten_ = 0;
    bool stopAnswered_ = false;
    std::string failure_;
};

}  // namespace engine
