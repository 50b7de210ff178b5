/*
 * Checks which title numbers disc::ChooseTitles gives for each kind of selection and the reasons
 * it gives when it cannot choose. It also checks how TitleLimits moves the shortest length an
 * episode may have, and how ParseTitleSelection and SelectionText read and write a selection. A
 * helper builds the titles from lengths in minutes and optional program chains.
 */
#include "disc/title_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A minute in ticks of 100 ns, which is 600,000,000.
constexpr int64_t kMinute = 60 * 10'000'000LL;

// Titles numbered from 1, each `minutes` long, each its own program
// unless `chains` says otherwise.
std::vector<media::DiscTitle> Titles(const std::vector<double>& minutes, std::vector<int64_t> chains = {}) {
    std::vector<media::DiscTitle> titles;
    for (size_t i = 0; i < minutes.size(); ++i) {
        media::DiscTitle title;
        title.number = static_cast<int32_t>(i) + 1;
        title.duration = static_cast<int64_t>(minutes[i] * static_cast<double>(kMinute));
        // With no chain given, title i gets chain i + 1, so each such title is its own program; a
        // chains list shorter than minutes leaves the rest that way.
        title.chain = i < chains.size() ? chains[i] : static_cast<int64_t>(i) + 1;
        titles.push_back(title);
    }
    return titles;
}

using Kind = disc::TitleSelection::Kind;

struct ChoiceCase {
    const char* what;
    std::vector<double> minutes;
    std::vector<int64_t> chains;
    disc::TitleSelection selection;
    std::vector<int32_t> chosen;
};

class TitleChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(TitleChoice, ChoosesTheTitles) {
    const ChoiceCase& c = GetParam();
    // The result lists title numbers, counted from 1, in the order they were chosen.
    const media::ResultOr<std::vector<int32_t>> chosen = disc::ChooseTitles(Titles(c.minutes, c.chains), c.selection);
    ASSERT_TRUE(chosen.ok()) << c.what << ": " << chosen.result.reason;
    EXPECT_EQ(chosen.value, c.chosen) << c.what;
}

// In the All case the second title repeats chain 7 of the first, so only titles 1 and 3 come out.
// In the first Episodes case the 2- and 0.5-minute titles are under ten minutes, and 95 is more
// than a quarter over 43.
INSTANTIATE_TEST_SUITE_P(
    Discs, TitleChoice,
    testing::Values(
        ChoiceCase{"the main title is the longest", {0.5, 95, 3, 20}, {}, {Kind::Main, {}}, {2}},
        ChoiceCase{"a disc of short titles: its longest", {0.2, 0.5, 0.3}, {}, {Kind::Main, {}}, {2}},
        // The longest is under a minute only when all are; a short one never wins over a long one.
        ChoiceCase{"all titles but repeats of one program", {95, 95, 3}, {7, 7, 9}, {Kind::All, {}}, {1, 3}},
        ChoiceCase{"episodes: titles of about one length over ten minutes",
                   {2, 44, 46, 43, 0.5, 45, 95}, {}, {Kind::Episodes, {}}, {2, 3, 4, 6}},
        ChoiceCase{"episodes: a repeat of one program chain left out", {44, 44, 46}, {1, 1, 2},
                   {Kind::Episodes, {}}, {1, 3}},
        ChoiceCase{"episodes: at most a quarter longer than the shortest", {20, 24, 26, 30}, {},
                   {Kind::Episodes, {}}, {2, 3, 4}},
        ChoiceCase{"numbers in the order asked", {10, 20, 30}, {}, {Kind::Numbers, {3, 1}}, {3, 1}}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return "case" + std::to_string(info.index); });

TEST(TitleChoiceFailures, SayWhatTheDiscLacks) {
    // Asking for a number past the disc's count fails with both the number asked and the count.
    EXPECT_EQ(disc::ChooseTitles(Titles({10, 20}), {Kind::Numbers, {3}}).result.reason,
              "the disc has no title 3 (it has 2)");
    EXPECT_EQ(disc::ChooseTitles(Titles({5, 2}), {Kind::Episodes, {}}).result.reason, "the disc has no episodes");
    // An empty title list fails with its own reason.
    EXPECT_EQ(disc::ChooseTitles({}, {}).result.reason, "the disc has no titles");
}

TEST(TitleChoiceLimits, ALowerEpisodeLimitFindsShortEpisodes) {
    disc::TitleLimits limits;
    // shortestEpisode is in ticks, here 5 s. With it the three 10 s titles count as episodes and
    // the 2 s title does not, while the default limits find none.
    limits.shortestEpisode = 5 * 10'000'000LL;
    const std::vector<media::DiscTitle> titles = Titles({10.0 / 60, 10.0 / 60, 10.0 / 60, 2.0 / 60});
    EXPECT_FALSE(disc::ChooseTitles(titles, {Kind::Episodes, {}}).ok());
    const media::ResultOr<std::vector<int32_t>> chosen = disc::ChooseTitles(titles, {Kind::Episodes, {}}, limits);
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen.value, (std::vector<int32_t>{1, 2, 3}));
}

TEST(TitleSelectionText, ReadsWordsAndNumbers) {
    struct Case {
        const char* text;
        std::optional<disc::TitleSelection> selection;
    };
    // Words are lower-case only. Numbers start at 1 and are split by commas with nothing empty
    // between, and a repeated number is kept once, in its first place.
    const Case cases[] = {
        {"main", disc::TitleSelection{Kind::Main, {}}},
        {"all", disc::TitleSelection{Kind::All, {}}},
        {"episodes", disc::TitleSelection{Kind::Episodes, {}}},
        {"2", disc::TitleSelection{Kind::Numbers, {2}}},
        {"1,3,3,4", disc::TitleSelection{Kind::Numbers, {1, 3, 4}}},
        {"0", std::nullopt},
        {"1,", std::nullopt},
        {",1", std::nullopt},
        {"two", std::nullopt},
        {"Main", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(disc::ParseTitleSelection(c.text), c.selection) << c.text;
        // A selection written back as text reads as the same selection.
        if (c.selection) EXPECT_EQ(disc::ParseTitleSelection(disc::SelectionText(*c.selection)), c.selection) << c.text;
    }
}

}  // namespace
