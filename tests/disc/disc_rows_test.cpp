/*
 * Checks the helpers that read a show, season and episode from a disc's name, and the helpers that
 * keep a disc title number and length on a file-list row and turn them into the row's text.
 */
#include "batch/disc_rows.h"

#include <gtest/gtest.h>

#include "batch/row_choice.h"

namespace {

TEST(DiscEpisodeFacts, ShowSeasonAndEpisodeFromTheDiscsName) {
    struct Case {
        const char* name;
        int32_t rank, count;
        std::optional<engine::FactEdits> facts;
    };
    auto episode = [](const char* show, int32_t season, int32_t number) {
        engine::FactEdits facts;
        facts.show = show;
        facts.season = season;
        facts.episode = number;
        return std::optional(facts);
    };
    // The expected episodes fit (disc - 1) x count + rank: Disc2 at rank 1 of 3 gives 4, and d3 at
    // rank 4 of 4 gives 12. A name with no disc number counts as disc 1. Dots and underscores
    // become spaces and the case is kept, and a name with no show before the season gives no
    // facts.
    const Case cases[] = {
        {"Harbour.Lights.S02.Disc1", 2, 3, episode("Harbour Lights", 2, 2)},
        {"Harbour.Lights.S02.Disc2", 1, 3, episode("Harbour Lights", 2, 4)},
        {"harbour_lights_s1_d3", 4, 4, episode("harbour lights", 1, 12)},
        {"Harbour Lights S03", 3, 5, episode("Harbour Lights", 3, 3)},
        {"MOVIE_NAME", 1, 3, std::nullopt},
        {"S02", 1, 3, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::DiscEpisodeFacts(c.name, c.rank, c.count), c.facts) << c.name;
}

TEST(DiscRows, ARowNamesItsTitleAndKeepsIt) {
    engine::FileListEntry row = engine::MakeEntry("/discs/MOVIE_NAME");
    // A new row has title 0, and setting 0 removes the "disctitle" option again.
    EXPECT_EQ(engine::DiscTitleOf(row), 0);
    engine::SetDiscTitle(row, 3);
    EXPECT_EQ(engine::DiscTitleOf(row), 3);
    EXPECT_EQ(row.options.Get("disctitle"), "3");
    engine::SetDiscTitle(row, 0);
    EXPECT_FALSE(row.options.Get("disctitle"));
    EXPECT_EQ(engine::TitleRowName("Movie Name", 2, true), "Movie Name - Title 2");
    EXPECT_EQ(engine::TitleRowName("Movie Name", 2, false), "Movie Name");
    // Lengths are in ticks of 10,000,000 a second: 8 s gives "0:08" and 3723 s gives "1:02:03",
    // with hours shown only when there are any.
    EXPECT_EQ(engine::LengthText(8 * 10'000'000LL), "0:08");
    engine::SetDiscTitle(row, 2);
    row.outputName = "Movie Name.mp4";
    // "disclength" holds whole seconds as text, so "8" shows as 0:08.
    row.options.Set("disclength", "8");
    EXPECT_EQ(engine::TitleRowText(row), "Movie Name - Title 2 (0:08)");
    // An output name that already carries the title's suffix does not get it a second time.
    row.outputName = "Movie Name - Title 2.mp4";
    EXPECT_EQ(engine::TitleRowText(row), "Movie Name - Title 2 (0:08)");
    EXPECT_EQ(engine::TitleRowText(engine::MakeEntry("/films/a.mkv")), "");
    EXPECT_EQ(engine::LengthText(3723 * 10'000'000LL), "1:02:03");
}

}  // namespace
