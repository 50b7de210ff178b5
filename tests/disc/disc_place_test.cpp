/*
 * Tests of the disc helpers, on names and on a small folder tree. DiscTitleName turns a volume
 * label into a title, and IsDiscTableFile tells table and menu files apart from video files.
 * FindDisc recognises a DVD folder, a Blu-ray folder or an ISO image from a path and reports its
 * kind, name, root and whether it is an image.
 */
#include "disc/disc_place.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(DiscTitleName, LabelsInCapitalsBecomeWords) {
    // Only labels written all in capitals are recased word by word; a label with lower case keeps
    // its case, underscores still turn into spaces and trailing underscores are dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"MOVIE_NAME", "Movie Name"},
        {"HARBOUR_LIGHTS_S2", "Harbour Lights S2"},
        {"DVD", "Dvd"},
        {"Harbour.Lights.S02.Disc1", "Harbour.Lights.S02.Disc1"},
        {"my_holiday", "my holiday"},
        {"TRAILING__", "Trailing"},
    };
    for (const auto& [label, name] : cases) EXPECT_EQ(disc::DiscTitleName(label), name) << label;
}

TEST(DiscTableFile, TablesAndMenusAreNoVideos) {
    // The lower-case vts_01_0.bup shows that the names are matched regardless of case.
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", "VTS_01_0.IFO", "vts_01_0.bup",
                             "VTS_12_0.VOB", "index.bdmv", "MovieObject.bdmv", "00001.mpls", "00001.clpi"})
        EXPECT_TRUE(disc::IsDiscTableFile(name)) << name;
    // None of these count as table files: a title-set VOB numbered 1 or higher, a stream file, a
    // VOB that is not named VTS_xx_0, or a name that only contains a table extension.
    for (const char* name : {"VTS_01_1.VOB", "VTS_01_5.VOB", "film.mkv", "00001.m2ts", "notes.ifo.txt", "film.vob"})
        EXPECT_FALSE(disc::IsDiscTableFile(name)) << name;
}

TEST(FindDisc, NamesTheDiscFromEachOfItsPlaces) {
    testing_support::TempDir dir;
    const fs::path disc = dir / "Some.Show.S01.Disc2";
    fs::create_directories(disc / "VIDEO_TS");
    testing_support::WriteFile(disc / "VIDEO_TS" / "VIDEO_TS.IFO", "");
    testing_support::WriteFile(disc / "VIDEO_TS" / "VTS_01_1.VOB", "");
    testing_support::WriteFile(dir / "film.iso", "");
    testing_support::WriteFile(dir / "film.mkv", "");
    fs::create_directories(dir / "Blu" / "BDMV");
    testing_support::WriteFile(dir / "Blu" / "BDMV" / "index.bdmv", "");

    // Roots are compared after weakly_canonical, so two spellings of the same folder still match.
    const std::string root = fs::weakly_canonical(disc).string();
    // The disc folder, its VIDEO_TS folder and a table file inside must all lead to the same disc.
    for (const fs::path& path : {disc, disc / "VIDEO_TS", disc / "VIDEO_TS" / "VIDEO_TS.IFO"}) {
        const std::optional<disc::DiscPlace> place = disc::FindDisc(path.string());
        ASSERT_TRUE(place) << path;
        EXPECT_EQ(place->kind, disc::DiscKind::Dvd) << path;
        EXPECT_EQ(place->name, "Some.Show.S01.Disc2") << path;
        EXPECT_EQ(fs::weakly_canonical(place->root).string(), root) << path;
        EXPECT_FALSE(place->image);
    }
    const std::optional<disc::DiscPlace> image = disc::FindDisc((dir / "film.iso").string());
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->image);
    EXPECT_EQ(image->name, "film");
    const std::optional<disc::DiscPlace> blu = disc::FindDisc((dir / "Blu").string());
    ASSERT_TRUE(blu);
    EXPECT_EQ(blu->kind, disc::DiscKind::BluRay);

    // A non-disc file, a title VOB inside VIDEO_TS, the folder that holds the disc and a missing
    // path all give no disc.
    for (const fs::path& path : {dir / "film.mkv", disc / "VIDEO_TS" / "VTS_01_1.VOB", dir.path(), dir / "missing"})
        EXPECT_FALSE(disc::FindDisc(path.string())) << path;
}

}  // namespace
