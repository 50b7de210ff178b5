// Which sound stream and which subtitles a file's conversion uses, by the
// preferences and what was chosen for the file; subtitle files found by
// their names.
#include <gtest/gtest.h>

#include <optional>

#include "media/language_codes.h"
#include "source/stream_choice.h"
#include "tests/support/test_support.h"

using namespace source;
using media::SubtitleMode;
using media::TrackChoice;

namespace {

// `language` as the track list gives it: canonical ("fra", not "fre").
StreamFacts Stream(int32_t number, std::string language, bool isDefault, bool forced = false, bool bitmap = false) {
    StreamFacts s;
    s.number = number;
    s.index = number + 10;  // container indices differ from the numbers
    s.language = std::move(language);
    s.isDefault = isDefault;
    s.forced = forced;
    s.bitmap = bitmap;
    s.decodable = true;
    return s;
}

media::TrackRequest Request(SubtitleMode mode, std::vector<std::string> languages = {}, TrackChoice choice = {}) {
    media::TrackRequest r;
    r.preferences.subtitles = mode;
    r.preferences.subtitleLanguages = std::move(languages);
    r.choice = std::move(choice);
    return r;
}

// What a pick names: "stream 3", "file b.srt", "none", with "(forced)" for
// forced pictures only.
std::string Named(const SubtitlePick& p) {
    std::string name = p.kind == SubtitlePick::Kind::Stream ? "stream " + std::to_string(p.streamIndex - 10)
                       : p.kind == SubtitlePick::Kind::File ? "file " + p.file
                                                            : "none";
    return p.forcedOnly ? name + " (forced)" : name;
}

}  // namespace

TEST(SoundChoice, LanguageThenDefaultThenFirst) {
    // English first, Japanese second and marked default, a second English
    // track marked default, French untagged-default.
    const std::vector<StreamFacts> two = {Stream(1, "eng", false), Stream(2, "jpn", true)};
    const std::vector<StreamFacts> three = {Stream(1, "eng", false), Stream(2, "jpn", false), Stream(3, "eng", true)};
    const std::vector<StreamFacts> plain = {Stream(1, "", false), Stream(2, "", false)};
    struct Case {
        const std::vector<StreamFacts>* sound;
        std::vector<std::string> languages;
        int32_t track;
        int32_t chosen;  // number; 0: refused
        std::string refusal;
    } cases[] = {
        {&two, {}, 0, 2, ""},                  // the default one
        {&two, {"eng"}, 0, 1, ""},             // the preference over the default
        {&two, {"jpn", "eng"}, 0, 2, ""},
        {&two, {"fre", "eng"}, 0, 1, ""},      // the first preferred language some stream has
        {&two, {"fre"}, 0, 2, ""},             // no match: the default
        {&two, {"ENG"}, 0, 1, ""},             // codes in any case
        {&three, {"eng"}, 0, 3, ""},           // among several of a language: the default one
        {&three, {}, 0, 3, ""},
        {&plain, {}, 0, 1, ""},                // nothing marked: the first
        {&plain, {"jpn"}, 0, 1, ""},
        {&two, {"eng"}, 2, 2, ""},             // a number wins over everything
        {&two, {}, 1, 1, ""},
        {&two, {}, 3, 0, "no sound track 3 (the file has 2)"},
        {&plain, {}, 5, 0, "no sound track 5 (the file has 2)"},
    };
    for (const Case& c : cases) {
        const SoundPick pick = ChooseSound(*c.sound, {c.languages, c.track});
        EXPECT_EQ(pick.refusal, c.refusal);
        ASSERT_EQ(pick.order.empty(), c.chosen == 0);
        if (c.chosen == 0) continue;
        EXPECT_EQ(pick.order.front(), c.chosen + 10) << "track " << c.track;
        // By number only that one; otherwise every stream, the others as stand-ins.
        EXPECT_EQ(pick.order.size(), c.track > 0 ? 1u : c.sound->size());
    }
    EXPECT_TRUE(ChooseSound({}, {{"eng"}, 0}).order.empty());
    EXPECT_EQ(ChooseSound({}, {{}, 1}).refusal, "no sound track 1 (the file has 0)");
}

TEST(SubtitleChoice, FilesThenLanguageThenDefaultThenFirst) {
    // Streams: 1 English text, 2 French text marked default, 3 English
    // forced text, 4 Japanese pictures.
    TrackList streams;
    streams.subtitles = {Stream(1, "eng", false), Stream(2, "fra", true), Stream(3, "eng", false, true),
                         Stream(4, "jpn", false, false, true)};
    TrackList withFiles = streams;
    withFiles.sidecars = {{"a.eng.srt", "eng", false}, {"a.fre.forced.srt", "fre", true}, {"a.srt", "", false}};
    TrackList taggedFile = streams;
    taggedFile.sidecars = {{"a.ger.srt", "deu", false}};

    TrackChoice second;
    second.subtitles = TrackChoice::Subtitles::Stream;
    second.subtitleTrack = 4;
    TrackChoice file;
    file.subtitles = TrackChoice::Subtitles::File;
    file.subtitleFile = "/x/other.ass";
    TrackChoice none;
    none.subtitles = TrackChoice::Subtitles::None;
    TrackChoice missing = second;
    missing.subtitleTrack = 7;

    struct Case {
        const TrackList* tracks;
        media::TrackRequest request;
        std::string sound;
        std::string chosen;
    } cases[] = {
        {&streams, Request(SubtitleMode::None), "", "none"},
        {&withFiles, Request(SubtitleMode::None), "", "none"},
        {&streams, Request(SubtitleMode::Burn), "", "stream 2"},               // the default
        {&streams, Request(SubtitleMode::Burn, {"eng"}), "", "stream 1"},      // the first of the language
        {&streams, Request(SubtitleMode::Burn, {"jpn", "eng"}), "", "stream 4"},
        {&withFiles, Request(SubtitleMode::Burn, {"eng"}), "", "file a.eng.srt"},
        {&withFiles, Request(SubtitleMode::Burn), "", "file a.srt"},           // the untagged file
        {&withFiles, Request(SubtitleMode::Burn, {"jpn"}), "", "file a.srt"},
        {&taggedFile, Request(SubtitleMode::Burn), "", "file a.ger.srt"},      // any file before the streams
        {&taggedFile, Request(SubtitleMode::Burn, {"ger"}), "", "file a.ger.srt"},  // either form of a code
        {&taggedFile, Request(SubtitleMode::Burn, {"eng"}), "", "stream 1"},   // a stream of the language first
        {&streams, Request(SubtitleMode::Forced), "", "stream 3"},             // the forced stream, whole
        {&withFiles, Request(SubtitleMode::Forced), "", "file a.fre.forced.srt"},
        {&streams, Request(SubtitleMode::Burn, {}, second), "", "stream 4"},
        {&streams, Request(SubtitleMode::None, {}, second), "", "stream 4"},   // chosen for the file
        {&streams, Request(SubtitleMode::Forced, {}, second), "", "stream 4 (forced)"},
        {&withFiles, Request(SubtitleMode::Burn, {"eng"}, none), "", "none"},
        {&streams, Request(SubtitleMode::None, {}, file), "", "file /x/other.ass"},
    };
    for (const Case& c : cases) {
        const SubtitlePick pick = ChooseSubtitles(*c.tracks, c.request, c.sound);
        EXPECT_EQ(Named(pick), c.chosen) << "mode " << static_cast<int>(c.request.preferences.subtitles);
        EXPECT_TRUE(pick.refusal.empty());
    }
    const SubtitlePick refused = ChooseSubtitles(streams, Request(SubtitleMode::Burn, {}, missing), "");
    EXPECT_EQ(Named(refused), "none");
    EXPECT_EQ(refused.refusal, "no subtitle track 7 (the file has 4)");
}

TEST(SubtitleChoice, ForcedPicturesGoWithTheLanguages) {
    // No stream or file is marked forced: the forced pictures of a picture
    // stream, by the subtitle languages, then the sound's, then default,
    // then first. Text streams have no forced pictures.
    TrackList tracks;
    tracks.subtitles = {Stream(1, "eng", false), Stream(2, "fra", false, false, true),
                        Stream(3, "eng", false, false, true), Stream(4, "deu", true, false, true)};
    TrackList textOnly;
    textOnly.subtitles = {Stream(1, "eng", true)};
    EXPECT_EQ(Named(ChooseSubtitles(tracks, Request(SubtitleMode::Forced, {"fre"}), "eng")), "stream 2 (forced)");
    EXPECT_EQ(Named(ChooseSubtitles(tracks, Request(SubtitleMode::Forced), "eng")), "stream 3 (forced)");
    EXPECT_EQ(Named(ChooseSubtitles(tracks, Request(SubtitleMode::Forced), "jpn")), "stream 4 (forced)");
    EXPECT_EQ(Named(ChooseSubtitles(textOnly, Request(SubtitleMode::Forced), "eng")), "none");
    // A stream no decoder takes is passed by.
    tracks.subtitles[3].decodable = false;
    EXPECT_EQ(Named(ChooseSubtitles(tracks, Request(SubtitleMode::Forced), "jpn")), "stream 2 (forced)");
}

TEST(SidecarFiles, NamedAfterTheInputWithTheirTags) {
    testing_support::TempDir dir;
    for (const char* name : {"film.mkv", "film.srt", "film.en.srt", "film.eng.forced.ASS", "film.ger.vtt",
                             "film.sdh.ssa", "film.mkv.srt", "film2.srt", "film.txt", "other.srt", "film.srt.bak"})
        testing_support::WriteFile(dir / name, "x");
    std::filesystem::create_directory(dir / "film.fre.srt");  // a folder is no file
    const std::vector<SidecarFile> files = SidecarFilesOf((dir / "film.mkv").string());
    std::vector<std::string> seen;
    for (const SidecarFile& f : files)
        seen.push_back(std::filesystem::path(f.path).filename().string() + " " + f.language +
                       (f.forced ? " forced" : ""));
    EXPECT_EQ(seen, (std::vector<std::string>{"film.en.srt eng", "film.eng.forced.ASS eng forced",
                                              "film.ger.vtt deu", "film.mkv.srt ", "film.sdh.ssa ",
                                              "film.srt "}));
}

TEST(LanguageCodes, BothFormsAndTwoLetterCodesMeetInOne) {
    EXPECT_EQ(media::Iso6392Code("ger"), "deu");
    EXPECT_EQ(media::Iso6392Code("DEU"), "deu");
    EXPECT_EQ(media::Iso6392Code("jpn"), "jpn");
    EXPECT_EQ(media::Iso6392Code("de"), std::nullopt);
    EXPECT_EQ(media::Iso6392Code("xyz"), std::nullopt);
    EXPECT_EQ(media::LanguageOfTag("de"), "deu");
    EXPECT_EQ(media::LanguageOfTag("fre"), "fra");
    EXPECT_EQ(media::LanguageOfTag(""), std::nullopt);
    EXPECT_EQ(media::LanguageOfTag("english"), std::nullopt);
}

TEST(TrackList, WhatAListOfAFilesTracksShows) {
    testing_support::TempDir dir;
    testing_support::WriteFile(dir / "cue.srt", "1\n00:00:00,100 --> 00:00:00,500\nHi\n\n");
    const auto film = dir / "film.mkv";
    ASSERT_TRUE(testing_support::MakeMedia(
        {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-f", "lavfi", "-i", "sine=f=440:r=8000:d=1", "-f",
         "lavfi", "-i", "sine=f=880:r=8000:d=1", "-i", (dir / "cue.srt").string(), "-map", "0", "-map", "1",
         "-map", "2", "-map", "3", "-c:v", "mpeg4", "-c:a:0", "flac", "-c:a:1", "pcm_s16le", "-ac:a:1", "2",
         "-c:s", "srt", "-metadata:s:a:0", "language=ger", "-metadata:s:a:0", "title=Commentary",
         "-metadata:s:a:1", "language=en", "-metadata:s:s:0", "language=jpn", "-disposition:a:0", "0",
         "-disposition:a:1", "default", "-disposition:s:0", "forced"},
        film));
    testing_support::WriteFile(dir / "film.fre.srt", "1\n00:00:00,100 --> 00:00:00,500\nSalut\n\n");

    const media::ResultOr<TrackList> listed = ListTracks(film.string());
    ASSERT_TRUE(listed.ok()) << listed.result.reason;
    const std::optional<TrackList> list = listed.value;
    ASSERT_EQ(list->sound.size(), 2u);
    const StreamFacts& first = list->sound[0];
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.index, 1);
    EXPECT_EQ(first.language, "deu");
    EXPECT_EQ(first.codec, "flac");
    EXPECT_EQ(first.channels, 1);
    EXPECT_EQ(first.title, "Commentary");
    EXPECT_FALSE(first.isDefault);
    const StreamFacts& second = list->sound[1];
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(second.language, "eng");
    EXPECT_EQ(second.codec, "pcm_s16le");
    EXPECT_EQ(second.channels, 2);
    EXPECT_TRUE(second.isDefault);
    ASSERT_EQ(list->subtitles.size(), 1u);
    EXPECT_EQ(list->subtitles[0].number, 1);
    EXPECT_EQ(list->subtitles[0].index, 3);
    EXPECT_EQ(list->subtitles[0].codec, "subrip");
    EXPECT_EQ(list->subtitles[0].language, "jpn");
    EXPECT_TRUE(list->subtitles[0].forced);
    EXPECT_FALSE(list->subtitles[0].bitmap);
    EXPECT_TRUE(list->subtitles[0].decodable);
    ASSERT_EQ(list->sidecars.size(), 1u);
    EXPECT_EQ(list->sidecars[0].path, (dir / "film.fre.srt").string());
    EXPECT_EQ(list->sidecars[0].language, "fra");

    const media::ResultOr<TrackList> missing = ListTracks((dir / "cue.txt").string());
    EXPECT_EQ(missing.result.error, ENOENT);
    EXPECT_EQ(missing.result.reason, "No such file or directory");
}

// A sound track that could not be decoded is named by its number; the one
// that stood in for it by its number and language.
TEST(SoundChoice, WhatIsSaidOfTracksThatCouldNotBeDecoded) {
    const std::vector<StreamFacts> sound = {Stream(1, "eng", true), Stream(2, "jpn", false), Stream(3, "", false)};
    const int32_t none = -1;
    const struct {
        std::vector<int32_t> undecodable;  // container indices
        int32_t used;
        const char* text;
    } cases[] = {
        {{}, 11, ""},
        {{}, none, ""},
        {{11}, 12, "sound: track 2 (jpn) in place of track 1, which could not be decoded"},
        {{11, 12}, 13, "sound: track 3 in place of tracks 1 and 2, which could not be decoded"},
        {{11}, none, "without sound: track 1 could not be decoded"},
        {{12, 11}, none, "without sound: tracks 2 and 1 could not be decoded"},
        {{11, 12, 13}, none, "without sound: tracks 1, 2 and 3 could not be decoded"},
    };
    for (const auto& c : cases) EXPECT_EQ(UndecodableSoundText(sound, c.undecodable, c.used), c.text) << c.text;
}
