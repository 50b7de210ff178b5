// What a file says about itself: its name read as a film or a TV episode,
// its tags cleaned, and the facts found from tags, name and edits.
#include <gtest/gtest.h>

#include <string>

#include "convert/file_facts.h"
#include "convert/name_parse.h"
#include "convert/tag_text.h"

namespace engine {
namespace {

// Each case gives a file name, the readable title expected from it and, for an episode, its show,
// season, episode and episode title. The cases show what the parse keeps: dots and underscores
// become spaces, release words after the episode code ("720p.HDTV.x264-GRP") are dropped, a year
// stays in the show's name, and a double episode keeps its first number. Episode 0, episode 10000,
// a bare "1x2" glued to a word and a code with no show before it all give no episode.
TEST(NameParse, FilmsAndEpisodesByTheirNames) {
    struct Case {
        const char* name;
        // Expected whole title, compared for every case, episode or not.
        const char* title;  // the whole name made readable
        // The episode, or no show for none.
        const char* show;
        // Checked only when `show` is not null; films leave them 0.
        int32_t season, episode;
        const char* episodeTitle;
    } cases[] = {
        // The usual forms.
        {"Northern.Lights.S02E05.The.Storm", "Northern Lights S02E05 The Storm", "Northern Lights", 2, 5, "The Storm"},
        {"Show Name - 2x05 - Title", "Show Name - 2x05 - Title", "Show Name", 2, 5, "Title"},
        {"show_name_s2e5", "show name s2e5", "show name", 2, 5, ""},
        {"Show.S01E01E02", "Show S01E01E02", "Show", 1, 1, ""},
        {"Show.S01E01-E02.Two.Parts", "Show S01E01-E02 Two Parts", "Show", 1, 1, "Two Parts"},
        {"The.Office.s03e12.720p.HDTV.x264-GRP", "The Office s03e12", "The Office", 3, 12, ""},
        {"Show [S01E03] Pilot", "Show [S01E03] Pilot", "Show", 1, 3, "Pilot"},
        {"Specials.S00E01.Behind.the.Scenes", "Specials S00E01 Behind the Scenes", "Specials", 0, 1,
         "Behind the Scenes"},
        // A year stays with the show or the film.
        {"Northern.Lights.(2019).S02E05", "Northern Lights (2019) S02E05", "Northern Lights (2019)", 2, 5, ""},
        {"Show Name (2019) - 1x03 - A Title", "Show Name (2019) - 1x03 - A Title", "Show Name (2019)", 1, 3,
         "A Title"},
        {"Heat.1995.1080p.BluRay.x264", "Heat 1995", nullptr, 0, 0, nullptr},
        {"Heat (1995)", "Heat (1995)", nullptr, 0, 0, nullptr},
        // Numbers that are no episode.
        {"2001 A Space Odyssey", "2001 A Space Odyssey", nullptr, 0, 0, nullptr},
        {"2001.A.Space.Odyssey", "2001 A Space Odyssey", nullptr, 0, 0, nullptr},
        {"Clip 1920x1080", "Clip 1920x1080", nullptr, 0, 0, nullptr},
        {"Show.S01E00", "Show S01E00", nullptr, 0, 0, nullptr},
        {"Show.S01E10000", "Show S01E10000", nullptr, 0, 0, nullptr},
        {"Classes1x2", "Classes1x2", nullptr, 0, 0, nullptr},
        {"S01E01", "S01E01", nullptr, 0, 0, nullptr},  // no show
        // No pattern.
        {"holiday", "holiday", nullptr, 0, 0, nullptr},
        {"First Clip", "First Clip", nullptr, 0, 0, nullptr},
        {"Mr. Robot", "Mr. Robot", nullptr, 0, 0, nullptr},
        {"my_home_video", "my home video", nullptr, 0, 0, nullptr},
        {"1080p", "1080p", nullptr, 0, 0, nullptr},  // a name stays a name
        {"", "", nullptr, 0, 0, nullptr},
    };
    // Each case runs on its own, so one wrong parse does not hide the rest.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NameParse parse = ParseName(c.name);
        EXPECT_EQ(parse.title, c.title);
        // A null show means only "no episode" is checked; the other episode fields of such a case
        // are never read.
        if (!c.show) {
            EXPECT_EQ(parse.episode, std::nullopt);
            continue;
        }
        // ASSERT, not EXPECT, so the dereference on the next line never runs on an empty optional.
        ASSERT_TRUE(parse.episode.has_value());
        // The braces keep the commas of the EpisodeName list from splitting the macro's arguments.
        EXPECT_EQ(*parse.episode, (EpisodeName{c.show, c.season, c.episode, c.episodeTitle}));
    }
}

// The cases show the rules: whitespace at the ends is trimmed, tabs and line breaks become single
// spaces, C0, DEL and C1 controls are dropped (an ESC goes, but the "[31m" after it stays), and
// each byte of invalid UTF-8 becomes U+FFFD. The overlong pair gives two U+FFFD and the three-byte
// surrogate gives three. `most` counts characters, not bytes: "Café au lait" cut at 4 keeps C, a,
// f, é, which is five bytes.
TEST(TagText, ControlsDroppedBadBytesReplacedLongTextsCut) {
    struct Case {
        std::string raw;
        // The most characters the cleaned text may hold.
        size_t most;
        std::string clean;
    } cases[] = {
        {"Plain", 255, "Plain"},
        {"  line\none\ttab\r\n  ", 255, "line one tab"},
        {std::string("bell\x07 and\x1b[31m escape\x7f"), 255, "bell and[31m escape"},
        {"C1\xC2\x85 next", 255, "C1 next"},  // U+0085 is a control
        {"bad \xFF byte \xC3", 255, "bad \xEF\xBF\xBD byte \xEF\xBF\xBD"},
        {"overlong \xC0\xAF and surrogate \xED\xA0\x80", 255,
         "overlong \xEF\xBF\xBD\xEF\xBF\xBD and surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Caf\xC3\xA9 \xF0\x9F\x8E\xAC", 255, "Caf\xC3\xA9 \xF0\x9F\x8E\xAC"},
        {"Caf\xC3\xA9 au lait", 4, "Caf\xC3\xA9"},           // cut between characters
        {"ab cd", 3, "ab"},                                  // no space left at the end
        {std::string(5000, 'x'), 255, std::string(255, 'x')},
    };
    // The raw text is printed on failure, since several cases hold bytes a trace name would not
    // show well.
    for (const Case& c : cases) EXPECT_EQ(CleanTagText(c.raw, c.most), c.clean) << c.raw;
}

// Builds SourceTags with only these five fields; an empty string stands for a tag the file lacks.
// The episode text goes into episodeSort, which may hold a form such as "3/10".
SourceTags Tags(std::string title, std::string show = {}, std::string season = {}, std::string episode = {},
                std::string id = {}) {
    SourceTags tags;
    tags.title = std::move(title);
    tags.show = std::move(show);
    tags.seasonNumber = std::move(season);
    tags.episodeSort = std::move(episode);
    tags.episodeId = std::move(id);
    return tags;
}

// std::nullopt leaves that fact as the tags and name give it; a value overrides it, and an empty
// show counts as a value.
FactEdits Edits(std::optional<std::string> title, std::optional<std::string> show, std::optional<int32_t> season,
                std::optional<int32_t> episode) {
    FactEdits edits;
    edits.title = std::move(title);
    edits.show = std::move(show);
    edits.season = season;
    edits.episode = episode;
    return edits;
}

// The cases show the order of sources: edits win over tags, and tags win over the file name. An
// episode id from the tags ("NL205") is kept; otherwise one is built as S02E05. A missing season
// tag means season 1, and episode 0 means a film. A title tag that holds an episode code is parsed
// like a name. DisplayLine joins show, id and title with en dashes and leaves out an empty title.
TEST(FileFacts, FromTagsNameAndEdits) {
    struct Case {
        // Case label, shown by SCOPED_TRACE.
        const char* what;
        SourceTags tags;
        const char* name;
        FactEdits edits;
        FileKind kind;
        // Null skips the title check; the hostile case's title is checked after the loop.
        const char* title;
        const char* show;
        int32_t season, episode;
        const char* episodeId;
        const char* display;
    };
    // The title carries a control byte, an invalid byte, a newline and 4000 more characters. The
    // show carries a DEL and cleans to "Show". With no season tag and episode "4", it becomes
    // S01E04.
    const SourceTags hostile = Tags(std::string("Bad\x01\xFFTitle\n") + std::string(4000, 'z'), "S\x7fhow", "", "4");
    const auto movie = FileKind::Movie;
    const auto tv = FileKind::TvShow;
    const Case cases[] = {
        {"the name only", {}, "Northern.Lights.S02E05.The.Storm", {}, tv, "The Storm", "Northern Lights", 2, 5,
         "S02E05", "Northern Lights \u2013 S02E05 \u2013 The Storm"},
        {"a film by its name", {}, "Heat.1995.1080p", {}, movie, "Heat 1995", "", 0, 0, "", "Heat 1995"},
        {"the title tag names the film", Tags("Heat"), "heat_final_v2", {}, movie, "Heat", "", 0, 0, "", "Heat"},
        {"the tags' episode", Tags("The Storm", "Northern Lights", "2", "5", "NL205"),
         "whatever", {}, tv, "The Storm", "Northern Lights", 2, 5, "NL205",
         "Northern Lights \u2013 NL205 \u2013 The Storm"},
        {"tags without a season: season 1", Tags("", "Show", "", "3/10"), "x", {}, tv, "", "Show", 1, 3,
         "S01E03", "Show \u2013 S01E03"},
        {"an episode 0 in the tags is none", Tags("T", "Show", "", "0"), "x", {}, movie, "T",
         "", 0, 0, "", "T"},
        {"the title tag as an episode's name", Tags("Show Name - 1x02 - Second"), "rip", {}, tv, "Second",
         "Show Name", 1, 2, "S01E02", "Show Name \u2013 S01E02 \u2013 Second"},
        {"the title tag titles the name's episode", Tags("The Storm"), "Northern.Lights.S02E05", {}, tv,
         "The Storm", "Northern Lights", 2, 5, "S02E05", "Northern Lights \u2013 S02E05 \u2013 The Storm"},
        {"edits override", Tags("The Storm", "Northern Lights", "2", "5"),
         "x", Edits("A New Title", {}, 3, 7), tv, "A New Title", "Northern Lights", 3, 7,
         "S03E07", "Northern Lights \u2013 S03E07 \u2013 A New Title"},
        {"edits make a film an episode", {}, "Pilot", Edits({}, "The Show", {}, 1), tv, "Pilot", "The Show", 1,
         1, "S01E01", "The Show \u2013 S01E01 \u2013 Pilot"},
        {"an empty show makes an episode a film", {}, "Show.S01E02.Title", Edits({}, "", {}, {}), movie, "Title", "", 0, 0,
         "", "Title"},
        {"an episode edit out of range is no episode", {}, "Show.S01E02", Edits({}, {}, {}, 10000), movie, "Show S01E02",
         "", 0, 0, "", "Show S01E02"},
        {"hostile tags", hostile, "x", {}, tv, nullptr, "Show", 1, 4, "S01E04", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileFacts f = FindFacts(c.tags, c.name, c.edits);
        EXPECT_EQ(f.kind, c.kind);
        // Skipped only for the hostile case.
        if (c.title) {
            EXPECT_EQ(f.title, c.title);
        }
        EXPECT_EQ(f.show, c.show);
        EXPECT_EQ(f.season, c.season);
        EXPECT_EQ(f.episode, c.episode);
        EXPECT_EQ(f.episodeId, c.episodeId);
        // DisplayLine is checked only where a line is given.
        if (c.display) {
            EXPECT_EQ(DisplayLine(f), c.display);
        }
    }
    // The hostile title: clean and cut.
    const std::string title = FindFacts(hostile, "x", {}).title;
    // The \x01 is dropped and \xFF becomes one U+FFFD: one character but three bytes. So a title
    // cut at kTagCharacters characters is kTagCharacters + 2 bytes long.
    EXPECT_EQ(title.size(), kTagCharacters + 2);  // U+FFFD takes three bytes
    // rfind(…, 0) == 0 tests for a prefix: the newline has become a space before the run of z.
    EXPECT_EQ(title.rfind("Bad\xEF\xBF\xBDTitle zzz", 0), 0u) << title;
}

// A sort name drops a leading "The", "A" or "An" in any case when a space and more text follow.
// SortNameOf gives "" when there is nothing to drop: for "Theory" and "Andromeda", or for "A" and
// "The " with nothing after them. An episode's sort title is its sort show plus its id.
TEST(FileFacts, ListTitlesAndSortNames) {
    FileFacts episode = FindFacts({}, "The.Office.S01E02", {});
    EXPECT_EQ(ListTitle(episode), "The Office \u2013 S01E02");
    EXPECT_EQ(episode.sortShow, "Office");
    EXPECT_EQ(episode.sortTitle, "Office \u2013 S01E02");
    const FileFacts film = FindFacts({}, "A.Beautiful.Mind", {});
    EXPECT_EQ(ListTitle(film), "A Beautiful Mind");
    EXPECT_EQ(film.sortTitle, "Beautiful Mind");
    struct Case { const char* text; const char* sort; } cases[] = {
        {"The Storm", "Storm"}, {"an Apple", "Apple"}, {"Theory", ""}, {"A", ""}, {"The ", ""}, {"Andromeda", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SortNameOf(c.text), c.sort) << c.text;
}

}  // namespace
}  // namespace engine
