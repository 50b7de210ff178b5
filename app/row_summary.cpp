/*
 * Reads a file's streams and tags, and turns them, with the preferences and the row's choice, into
 * the lines of a row's tooltip. ListFile does the slow reading into a FileListing. TrackLines runs
 * the sound and subtitle choosers over that listing and words each outcome. TitleLine words the
 * title that the tags and edits give.
 */
#include "app/row_summary.h"

#include <filesystem>

#include "source/stream_choice.h"

namespace app {

namespace {

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// "eng, ac3, 6 channels": what is known of a stream, in a few words.
std::string Details(const source::StreamFacts& s) {
    std::string out;
    auto add = [&out](const std::string& word) {
        if (word.empty()) return;
        if (!out.empty()) out += ", ";
        out += word;
    };
    add(s.language);
    add(s.codec);
    if (s.channels == 1) add("1 channel");
    if (s.channels > 1) add(std::to_string(s.channels) + " channels");
    add(s.title);
    // With language eng, codec ac3, 6 channels and no title, the result is " (eng, ac3, 6
    // channels)". A stream with nothing known gives an empty string, and 0 channels adds no word.
    return out.empty() ? std::string() : " (" + out + ")";
}

}  // namespace

const source::StreamFacts* StreamAt(const std::vector<source::StreamFacts>& streams, int32_t index) {
    for (const source::StreamFacts& s : streams)
        if (s.index == index) return &s;
    return nullptr;
}

const source::StreamFacts* ChosenSound(const source::TrackList& tracks, const media::TrackPreferences& preferences,
                                       int32_t soundTrack) {
    const source::SoundPick pick = source::ChooseSound(tracks.sound, {preferences.soundLanguages, soundTrack});
    // Takes the first stream of the pick's order and ignores any refusal text; an empty order
    // yields null.
    return pick.order.empty() ? nullptr : StreamAt(tracks.sound, pick.order.front());
}

FileListing ListFile(const std::string& inputPath) {
    FileListing out;
    media::ResultOr<source::TrackList> listed = source::ListTracks(inputPath);
    if (listed.ok()) out.tracks = std::move(listed.value);
    else out.failure = listed.result.reason;
    // Tags are read only when the file listed as media. A failure leaves tags empty and failure
    // holding the reason.
    if (out.tracks) out.tags = engine::ReadFileTags(inputPath).texts;
    return out;
}

std::vector<std::string> TrackLines(const FileListing& listing, const media::TrackPreferences& preferences,
                                    const media::TrackChoice& choice) {
    if (!listing.tracks) return {};
    const source::TrackList& tracks = *listing.tracks;
    std::vector<std::string> lines;

    // The chosen sound's language, left empty when the sound was refused or absent, is handed to
    // the subtitle chooser.
    std::string soundLanguage;
    const source::SoundPick sound = source::ChooseSound(tracks.sound, {preferences.soundLanguages, choice.soundTrack});
    if (!sound.refusal.empty()) {
        lines.push_back("Sound: " + sound.refusal);
    } else if (const source::StreamFacts* s = sound.order.empty() ? nullptr : StreamAt(tracks.sound, sound.order.front())) {
        lines.push_back("Sound: track " + std::to_string(s->number) + Details(*s));
        soundLanguage = s->language;
    } else {
        lines.push_back("Sound: none (the file has no sound)");
    }

    const source::SubtitlePick pick = source::ChooseSubtitles(tracks, {preferences, choice}, soundLanguage);
    std::string subtitles;
    if (!pick.refusal.empty()) {
        subtitles = "none: " + pick.refusal;
    } else if (pick.kind == source::SubtitlePick::Kind::File) {
        subtitles = "file " + NameOf(pick.file);
    } else if (pick.kind == source::SubtitlePick::Kind::Stream) {
        const source::StreamFacts* s = StreamAt(tracks.subtitles, pick.streamIndex);
        // If the picked index matches no listed subtitle stream, the container index itself is
        // printed in place of the track number.
        subtitles = "track " + (s ? std::to_string(s->number) + Details(*s) : std::to_string(pick.streamIndex));
    } else {
        subtitles = "none";
    }
    // The forced-only note is added for any kind but None, so it can also follow a file name.
    if (pick.kind != source::SubtitlePick::Kind::None && pick.forcedOnly) subtitles += ", its forced pictures only";
    lines.push_back("Subtitles: " + subtitles);
    return lines;
}

std::string TitleLine(const FileListing& listing, const std::string& inputPath, const engine::FactEdits& edits) {
    if (edits.noTags) return "Title: none (no tags)";
    // The stem is the file name without its folder and last extension:
    // /home/user/Movies/Holiday.AVI gives Holiday.
    const std::string stem = std::filesystem::path(inputPath).stem().string();
    return "Title: " + engine::DisplayLine(engine::FindFacts(listing.tags, stem, edits));
}

}  // namespace app
