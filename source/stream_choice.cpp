#include "source/stream_choice.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "media/language_codes.h"

namespace source {

namespace {

using StreamTest = std::function<bool(const StreamFacts&)>;
using FileTest = std::function<bool(const SidecarFile&)>;

// Codes Iso6392Code does not recognise are dropped, so a list of only unknown codes searches no
// language.
std::vector<std::string> CanonicalLanguages(const std::vector<std::string>& languages) {
    std::vector<std::string> out;
    for (const std::string& code : languages)
        if (std::optional<std::string> canonical = media::Iso6392Code(code)) out.push_back(*canonical);
    return out;
}

// The stream of the first language of `languages` that some stream passing
// `ok` is tagged with: the one marked default among them, else the first.
std::optional<size_t> StreamByLanguage(const std::vector<StreamFacts>& streams,
                                       const std::vector<std::string>& languages, const StreamTest& ok) {
    // The order of the language list wins over stream order: a later language is tried only when
    // no passing stream carries an earlier one.
    for (const std::string& language : languages) {
        std::optional<size_t> first;
        for (size_t i = 0; i < streams.size(); ++i) {
            if (!ok(streams[i]) || streams[i].language != language) continue;
            if (streams[i].isDefault) return i;
            if (!first) first = i;
        }
        if (first) return first;
    }
    return std::nullopt;
}

// The stream marked default, else the first (of those passing `ok`).
std::optional<size_t> DefaultOrFirstStream(const std::vector<StreamFacts>& streams, const StreamTest& ok) {
    // A default stream returns at once; otherwise the first passing stream is remembered and
    // returned.
    std::optional<size_t> first;
    for (size_t i = 0; i < streams.size(); ++i) {
        if (!ok(streams[i])) continue;
        if (streams[i].isDefault) return i;
        if (!first) first = i;
    }
    return first;
}

std::optional<size_t> FirstFile(const std::vector<SidecarFile>& files, const FileTest& ok) {
    for (size_t i = 0; i < files.size(); ++i)
        if (ok(files[i])) return i;
    return std::nullopt;
}

std::optional<size_t> FileByLanguage(const std::vector<SidecarFile>& files, const std::vector<std::string>& languages,
                                     const FileTest& ok) {
    for (const std::string& language : languages)
        if (auto i = FirstFile(files, [&](const SidecarFile& f) { return ok(f) && f.language == language; })) return i;
    return std::nullopt;
}

SubtitlePick FilePick(const SidecarFile& file) {
    SubtitlePick pick;
    pick.kind = SubtitlePick::Kind::File;
    pick.file = file.path;
    return pick;
}

SubtitlePick StreamPick(const StreamFacts& stream, bool forcedOnly) {
    SubtitlePick pick;
    pick.kind = SubtitlePick::Kind::Stream;
    pick.streamIndex = stream.index;
    pick.bitmap = stream.bitmap;
    pick.forcedOnly = forcedOnly;
    return pick;
}

// Burn: the order of the header, over the files and streams passing the tests.
std::optional<SubtitlePick> Preferred(const TrackList& tracks, const std::vector<std::string>& languages,
                                      const FileTest& fileOk, const StreamTest& streamOk) {
    const auto& files = tracks.sidecars;
    const auto& streams = tracks.subtitles;
    // Order: files in a preferred language, untagged files, streams in a preferred language, any
    // file, then the default or first stream.
    if (auto i = FileByLanguage(files, languages, fileOk)) return FilePick(files[*i]);
    if (auto i = FirstFile(files, [&](const SidecarFile& f) { return fileOk(f) && f.language.empty(); }))
        return FilePick(files[*i]);
    if (auto i = StreamByLanguage(streams, languages, streamOk)) return StreamPick(streams[*i], false);
    if (auto i = FirstFile(files, fileOk)) return FilePick(files[*i]);
    if (auto i = DefaultOrFirstStream(streams, streamOk)) return StreamPick(streams[*i], false);
    return std::nullopt;
}

}  // namespace

SoundPick ChooseSound(const std::vector<StreamFacts>& sound, const SoundRequest& request) {
    const int32_t track = request.track;
    SoundPick pick;
    // A positive track is a 1-based position in the list and only that stream is ordered. Example:
    // three streams with container indices 3, 5, 7 and track 2 order {5}; track 4 is refused.
    if (track > 0) {
        pick.byNumber = true;
        if (static_cast<size_t>(track) > sound.size()) {
            pick.refusal = "no sound track " + std::to_string(track) + " (the file has " +
                           std::to_string(sound.size()) + ")";
            return pick;
        }
        pick.order.push_back(sound[static_cast<size_t>(track) - 1].index);
        return pick;
    }
    const StreamTest any = [](const StreamFacts&) { return true; };
    std::optional<size_t> chosen = StreamByLanguage(sound, CanonicalLanguages(request.languages), any);
    if (!chosen) chosen = DefaultOrFirstStream(sound, any);
    // With no sound streams the order stays empty and no refusal is set.
    if (!chosen) return pick;
    pick.order.push_back(sound[*chosen].index);
    for (size_t i = 0; i < sound.size(); ++i)
        if (i != *chosen) pick.order.push_back(sound[i].index);
    return pick;
}

std::string TrackNumbers(const std::vector<StreamFacts>& sound, const std::vector<int32_t>& indices) {
    std::vector<std::string> numbers;
    for (const int32_t index : indices) {
        auto stream = std::find_if(sound.begin(), sound.end(), [&](const StreamFacts& s) { return s.index == index; });
        // A stream not found in the list is shown by its container index instead of its number.
        numbers.push_back(std::to_string(stream != sound.end() ? stream->number : index));
    }
    if (numbers.empty()) return {};
    std::string text = numbers.size() == 1 ? "track " : "tracks ";
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Numbers join with commas and "and" before the last: {2, 4, 5} reads "tracks 2, 4 and 5".
        if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
        text += numbers[i];
    }
    return text;
}

std::string UndecodableSoundText(const std::vector<StreamFacts>& sound, const std::vector<int32_t>& undecodable,
                                 int32_t used) {
    if (undecodable.empty()) return {};
    const std::string failed = TrackNumbers(sound, undecodable);
    // A negative used means no sound stream was connected.
    if (used < 0) return "without sound: " + failed + " could not be decoded";
    std::string standIn = TrackNumbers(sound, {used});
    auto stream = std::find_if(sound.begin(), sound.end(), [&](const StreamFacts& s) { return s.index == used; });
    if (stream != sound.end() && !stream->language.empty()) standIn += " (" + stream->language + ")";
    return "sound: " + standIn + " in place of " + failed + ", which could not be decoded";
}

SubtitlePick ChooseSubtitles(const TrackList& tracks, const media::TrackRequest& request,
                             const std::string& soundLanguage) {
    using Choice = media::TrackChoice::Subtitles;
    const media::TrackChoice& choice = request.choice;
    const media::SubtitleMode mode = request.preferences.subtitles;
    if (choice.subtitles == Choice::None) return {};
    // An explicit file is picked as given, without looking at the track list.
    if (choice.subtitles == Choice::File) return FilePick({choice.subtitleFile, {}, false});
    if (choice.subtitles == Choice::Stream) {
        const size_t count = tracks.subtitles.size();
        // Subtitle tracks are 1-based; 0, negative or past the count is refused with the count
        // given.
        if (choice.subtitleTrack < 1 || static_cast<size_t>(choice.subtitleTrack) > count) {
            SubtitlePick none;
            none.refusal = "no subtitle track " + std::to_string(choice.subtitleTrack) + " (the file has " +
                           std::to_string(count) + ")";
            return none;
        }
        const StreamFacts& stream = tracks.subtitles[static_cast<size_t>(choice.subtitleTrack) - 1];
        // In Forced mode a picture stream not itself marked forced shows only its forced pictures.
        return StreamPick(stream, mode == media::SubtitleMode::Forced && stream.bitmap && !stream.forced);
    }
    if (mode == media::SubtitleMode::None) return {};

    const std::vector<std::string> languages = CanonicalLanguages(request.preferences.subtitleLanguages);
    const StreamTest usable = [](const StreamFacts& s) { return s.decodable; };
    // Burn accepts any file and any decodable stream; finding none gives an empty pick.
    if (mode == media::SubtitleMode::Burn)
        return Preferred(tracks, languages, [](const SidecarFile&) { return true; }, usable).value_or(SubtitlePick{});

    // Forced: files and streams meant to be shown always, whole; else the
    // forced pictures of a picture stream, which go with the sound's language.
    if (auto pick = Preferred(
            tracks, languages, [](const SidecarFile& f) { return f.forced; },
            [](const StreamFacts& s) { return s.decodable && s.forced; }))
        return *pick;
    // The sound's language goes after the preferred ones, when it is a known code.
    std::vector<std::string> withSound = languages;
    if (std::optional<std::string> sound = media::Iso6392Code(soundLanguage)) withSound.push_back(*sound);
    const StreamTest pictures = [](const StreamFacts& s) { return s.decodable && s.bitmap; };
    std::optional<size_t> i = StreamByLanguage(tracks.subtitles, withSound, pictures);
    if (!i) i = DefaultOrFirstStream(tracks.subtitles, pictures);
    // This last fallback always shows forced pictures only.
    return i ? StreamPick(tracks.subtitles[*i], true) : SubtitlePick{};
}

}  // namespace source
