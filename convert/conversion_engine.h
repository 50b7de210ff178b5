// The per-file conversion as the batch runner drives it. The real
// implementation runs the conversion worker; tests use a fake.
#pragma once

#include <cstdint>
#include <string>

#include "convert/file_facts.h"
#include "media/result.h"
#include "media/track_choice.h"
#include "settings/settings.h"

namespace engine {

class ProgressSink;

// One file at a time, all calls on the owner's thread, in this order:
//
//   ChooseTracks(tracks)        which sound stream and subtitles the next
//                               file uses (kept for the files after it
//                               until chosen again)
//   OpenInput(input)            ok, or a failure when the input cannot be
//                               opened (or, in the PSP build, lacks
//                               pictures or sound), with why. After a
//                               failure the runner calls End().
//   SetFactEdits(edits)         what the user says of the file (its
//                               title, show, season, episode, or no tags
//                               at all), before Start.
//   Start(output, params, sink) ok when the conversion runs on its own
//                               thread, a failure when it could not be
//                               started (then End() follows at once). Never
//                               waits for the conversion.
//   ... the engine reports through `sink` (ProgressSink::OnProgress) from
//       its thread; the last of its calls ends in the sink's `finished`
//       callback (completed, canceled or failed) ...
//   MoveOutput(output)          while the file runs: save it under this
//                               path instead (the same folder, another
//                               name). False when it is too late (the file
//                               has its name already) or not supported.
//   End()                       waits for the conversion thread to end and
//                               closes the input. Called once the finish
//                               notification has reached the owner's thread,
//                               or after a failed OpenInput / Start. Safe to
//                               call when nothing is open.
//   OutputWritten()             after End(): whether the file that ended
//                               left its output under its name (a completed
//                               file does; a stopped one when something
//                               playable had been written).
//   EarlierOutputKept()         after End(): whether the file that ended
//                               unfinished (stopped or failed) found a file
//                               at its output name and left it as it was,
//                               dropping what it had written.
//
// The output file is complete only once End() has returned.
class ConversionEngine {
public:
    virtual ~ConversionEngine() = default;
    virtual void ChooseTracks(const media::TrackRequest& tracks) { (void)tracks; }
    // The next OpenInput opens this title of the disc its path names (0:
    // the file itself), named `name` (the output's name without extension).
    virtual void ChooseTitle(int32_t number, const std::string& name) {
        (void)number;
        (void)name;
    }
    virtual media::Result OpenInput(const std::string& inputPath) = 0;
    virtual void SetFactEdits(const FactEdits& edits) { (void)edits; }
    virtual media::Result Start(const std::string& outputPath, const settings::JobParams& params,
                                ProgressSink& sink) = 0;
    virtual bool MoveOutput(const std::string& outputPath) {
        (void)outputPath;
        return false;
    }
    virtual void End() = 0;
    virtual bool OutputWritten() const { return false; }
    virtual bool EarlierOutputKept() const { return false; }
};

}  // namespace engine
