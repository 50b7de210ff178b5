// Adding converted files to a stand-in iPod made by libgpod: what its
// database lists afterwards, and that nothing it held is ever lost, also
// when a file, the copy or the database write fails.
#include "devices/ipod_library.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ipod_stand_in.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing_support::IpodListing;
using testing_support::MakeStandInIpod;
using testing_support::MusicFiles;
using testing_support::ReadFile;
using testing_support::ReadIpod;
using testing_support::TempDir;
using testing_support::WriteFile;

// Listing order is kept, since the tests compare where new tracks land.
std::vector<std::string> Titles(const IpodListing& listing) {
    std::vector<std::string> titles;
    for (const auto& t : listing.tracks) titles.push_back(t.title);
    return titles;
}

// The first track with that title, or null. The pointer points into `listing`, so it is only good
// while that listing lives and is not reassigned.
const testing_support::IpodTrack* Track(const IpodListing& listing, const std::string& title) {
    for (const auto& t : listing.tracks)
        if (t.title == title) return &t;
    return nullptr;
}

// Two converted clips, made once: a small one-second clip and a larger
// two-second one.
class IpodLibraryTest : public ::testing::Test {
protected:
    // Both clips are made once for the whole suite and only read or copied by the tests. The first
    // is small, low-rate and 1 s long. The second is 160x120 at 800k and 2 s long, so it is much
    // larger; the size-limit test depends on that.
    static void SetUpTestSuite() {
        clips_ = new TempDir;
        ASSERT_TRUE(testing_support::MakeMedia(
            {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
             "sine=duration=1:sample_rate=22050", "-c:v", "mpeg4", "-b:v", "40k", "-c:a", "aac",
             "-b:a", "24k", "-shortest"},
            First()));
        ASSERT_TRUE(testing_support::MakeMedia(
            {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
             "sine=duration=2:sample_rate=44100", "-c:v", "mpeg4", "-b:v", "800k", "-c:a", "aac",
             "-b:a", "64k", "-shortest"},
            Second()));
    }
    // Runs after the suite's last test; the pointer is reset so no later use can reach a deleted
    // object.
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }
    // The space in "First Clip" shows up in the listed title; the second clip's title is "second".
    static fs::path First() { return *clips_ / "First Clip.mp4"; }
    static fs::path Second() { return *clips_ / "second.mp4"; }

    // Each test gets its own fresh iPod under its own dir_, so no test sees another's tracks.
    IpodLibraryTest() { EXPECT_TRUE(MakeStandInIpod(Ipod())); }
    fs::path Ipod() const { return dir_ / "ipod"; }

    // The run's result and every status text, in the order they came.
    struct Run {
        LibraryRunResult result;
        std::vector<std::string> texts;
    };
    // Adds `files`; `poll` runs before every chunk with the latest status
    // text and answers whether to stop.
    static Run Add(const fs::path& ipod, const std::vector<fs::path>& files, IpodOptions options = {},
                   std::function<bool(const std::string& text)> poll = nullptr) {
        Run run;
        std::vector<std::string> paths;
        for (const fs::path& f : files) paths.push_back(f.string());
        // Only the default is replaced, so a case's own chunk size stays. With 4096-byte chunks
        // each clip spans several chunks, so the hooks see progress texts between "0%" and "100%",
        // which the mid-copy cases rely on.
        if (options.copyChunk == kDefaultCopyChunk) options.copyChunk = 4096;
        IpodLibrary library(ipod.string(), options);
        LibraryRunHooks hooks;
        // Every status text is kept; `poll` gets the latest one.
        hooks.status = [&](const std::string& t) { run.texts.push_back(t); };
        // Before any status it passes ""; with no poll a run is never stopped. Both lambdas
        // capture locals by reference, which holds because they are used only inside
        // AddToMediaLibrary below.
        hooks.stopRequested = [&] { return poll && poll(run.texts.empty() ? "" : run.texts.back()); };
        run.result = AddToMediaLibrary(library, paths, hooks);
        return run;
    }

    // Shared by every test in the suite; set in SetUpTestSuite.
    static TempDir* clips_;
    TempDir dir_;
};

TempDir* IpodLibraryTest::clips_ = nullptr;

TEST_F(IpodLibraryTest, EachClipBecomesAMovieBesideWhatTheIpodHeld) {
    // Read before the run so the ".bak" can be compared with it afterwards.
    const std::string databaseBefore = ReadFile(testing_support::IpodDatabase(Ipod()));
    const Run run = Add(Ipod(), {First(), Second()});

    EXPECT_EQ(run.result.end, LibraryRunResult::End::Completed);
    EXPECT_EQ(run.result.added, 2);
    ASSERT_FALSE(run.texts.empty());
    // The first text is the first file at 0%, before any chunk is copied.
    EXPECT_EQ(run.texts.front(), "Adding First Clip.mp4 to the iPod... 0%");
    EXPECT_NE(std::find(run.texts.begin(), run.texts.end(), "Adding second.mp4 to the iPod... 100%"),
              run.texts.end());
    EXPECT_EQ(run.texts.back(), "Added 2 files to the iPod.");

    const IpodListing listing = ReadIpod(Ipod());
    ASSERT_TRUE(listing.parsed) << listing.error;
    // "Old Song" was on the iPod already; the new tracks follow it in the order they were added.
    EXPECT_EQ(Titles(listing), (std::vector<std::string>{"Old Song", "First Clip", "second"}));
    const auto* old = Track(listing, "Old Song");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->mediatype, 1u);
    EXPECT_EQ(ReadFile(old->file), testing_support::kOldSongBytes);
    struct Expected { const char* title; fs::path clip; int32_t ms; };
    for (const Expected& e : {Expected{"First Clip", First(), 1000}, Expected{"second", Second(), 2000}}) {
        SCOPED_TRACE(e.title);
        const auto* t = Track(listing, e.title);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->mediatype, 2u);  // a movie
        EXPECT_TRUE(t->movie);
        EXPECT_EQ(t->filetype, "MPEG-4 video file");
        EXPECT_EQ(t->size, fs::file_size(e.clip));
        // Length within 60 ms of the clip's duration.
        EXPECT_NEAR(t->lengthMs, e.ms, 60);
        // Bytes × 8 / milliseconds gives kilobits per second: 10,000 bytes over 1000 ms is 80
        // kbps. A 10% margin is allowed.
        const double kbps = static_cast<double>(t->size) * 8 / t->lengthMs;
        EXPECT_NEAR(t->bitrateKbps, kbps, kbps * 0.1);
        EXPECT_TRUE(t->inMaster);
        ASSERT_FALSE(t->file.empty()) << "its file is missing";
        // The copy sits two levels below a folder named Music.
        EXPECT_EQ(t->file.parent_path().parent_path().filename(), "Music");
        EXPECT_EQ(ReadFile(t->file), ReadFile(e.clip));
    }
    // The old playlist is as it was; the outputs stay where they were.
    ASSERT_EQ(listing.playlists.size(), 2u);
    // Index 1 is the playlist the iPod held; the first playlist is not checked here.
    EXPECT_EQ(listing.playlists[1].name, testing_support::kOldPlaylist);
    EXPECT_EQ(listing.playlists[1].titles, std::vector<std::string>{"Old Song"});
    // The old song plus the two copies; the outputs are copied, not moved.
    EXPECT_EQ(MusicFiles(Ipod()).size(), 3u);
    EXPECT_TRUE(fs::exists(First()));
    // The database before this run is kept beside the new one.
    EXPECT_EQ(ReadFile(testing_support::IpodDatabase(Ipod()).string() + ".bak"), databaseBefore);
}

// The second of three files fails in a different way in each case. The run must stop there with
// the first file listed and no trace of the second.
TEST_F(IpodLibraryTest, AFileThatCannotBeAddedStopsTheRunAndTheFilesBeforeItStayListed) {
    struct Case {
        const char* name;
        // Makes the second file in `folder`; returns it.
        std::function<fs::path(const fs::path& folder)> second;
        // Only a prefix of the last text is compared, so an empty reason checks just "Stopped:
        // second.mp4 could not be added (".
        std::string reason;  // empty: libgpod's own words
        // Runs before every chunk of the second file once it has begun.
        std::function<void(const fs::path& ipod, const fs::path& file)> during;
        IpodOptions options;
    };
    // A copy in the case's own folder, so `during` can truncate it without touching the suite's
    // clip.
    auto copyOfSecond = [](const fs::path& folder) {
        fs::copy_file(Second(), folder / "second.mp4");
        return folder / "second.mp4";
    };
    // The reported free space fits the first clip and the database reserve but not the second
    // clip.
    IpodOptions tooFull;
    const uint64_t databaseSize = fs::file_size(testing_support::IpodDatabase(Ipod()));
    // Captures `databaseSize` by reference; this holds because the cases run inside this test's
    // scope.
    tooFull.freeSpace = [&](const std::string&) {
        return fs::file_size(First()) + IpodDatabaseReserve(databaseSize);
    };
    const std::vector<Case> cases = {
        {"output gone before its turn", [](const fs::path& folder) { return folder / "second.mp4"; },
         "No such file or directory", nullptr, {}},
        {"output cut short while it is copied", copyOfSecond, "Input/output error",
         [](const fs::path&, const fs::path& file) { fs::resize_file(file, 5000); }, {}},
        {"its copy vanishes from the iPod, as when it is pulled out", copyOfSecond, "",
         [](const fs::path& ipod, const fs::path&) {
             // Whatever in Music is neither the first clip nor the old song is the second file's
             // copy in progress, so it is removed.
             const std::string first = ReadFile(First());
             for (const fs::path& f : MusicFiles(ipod))
                 if (ReadFile(f) != first && ReadFile(f) != testing_support::kOldSongBytes) fs::remove(f);
         },
         {}},
        {"no room on the iPod for it and the database", copyOfSecond, "No space left on device", nullptr,
         tooFull},
        {"not a media file", [](const fs::path& folder) {
             WriteFile(folder / "second.mp4", "plain text, not a movie");
             return folder / "second.mp4";
         },
         "Invalid data found when processing input", nullptr, {}},
    };
    // Each case has its own iPod and folder, so one case's leftovers cannot pass or fail the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const fs::path ipod = here / "ipod";
        ASSERT_TRUE(MakeStandInIpod(ipod));
        const fs::path second = c.second(here.path());
        // The first clip comes again after the failing file. Since the run stops at the failure,
        // that third file is never added, which `added == 1` and `files` confirm.
        const Run run = Add(ipod, {First(), second, First()}, c.options, [&](const std::string& text) {
            // `during` runs only once the second file's status has moved past "0%", that is,
            // between its chunks.
            if (c.during && text.rfind("Adding second.mp4", 0) == 0 && text.find("... 0%") == std::string::npos)
                c.during(ipod, second);
            // The run is never asked to stop; the failure alone must end it.
            return false;
        });

        EXPECT_EQ(run.result.end, LibraryRunResult::End::Failed);
        EXPECT_EQ(run.result.added, 1);
        EXPECT_EQ(run.result.files, std::vector<std::string>{First().string()});
        EXPECT_EQ(run.result.failedFile, second.string());
        ASSERT_FALSE(run.texts.empty());
        const std::string stopped = "Stopped: second.mp4 could not be added (" + c.reason;
        EXPECT_EQ(run.texts.back().rfind(stopped, 0), 0u) << run.texts.back();
        // Whatever the reason text, the line ends with a period.
        EXPECT_EQ(run.texts.back().back(), '.');
        const IpodListing listing = ReadIpod(ipod);
        ASSERT_TRUE(listing.parsed) << listing.error;
        EXPECT_EQ(Titles(listing), (std::vector<std::string>{"Old Song", "First Clip"}));
        // No partial file stays: the old song's and the first clip's only.
        EXPECT_EQ(MusicFiles(ipod).size(), 2u);
        for (const auto& t : listing.tracks) EXPECT_FALSE(t.file.empty()) << t.title;
    }
}

// Stopping once the second file's copy has begun tests a cancel in the middle of a copy. The first
// file stays listed, and the second's partial copy is gone, so two files remain.
TEST_F(IpodLibraryTest, CancelKeepsTheFilesFinishedSoFar) {
    const Run run = Add(Ipod(), {First(), Second()}, {}, [](const std::string& text) {
        return text.rfind("Adding second.mp4", 0) == 0 && text.find("... 0%") == std::string::npos;
    });
    EXPECT_EQ(run.result.end, LibraryRunResult::End::Canceled);
    EXPECT_EQ(run.result.added, 1);
    EXPECT_EQ(run.texts.back(), "Canceled: added 1 file to the iPod.");
    const IpodListing listing = ReadIpod(Ipod());
    ASSERT_TRUE(listing.parsed) << listing.error;
    EXPECT_EQ(Titles(listing), (std::vector<std::string>{"Old Song", "First Clip"}));
    EXPECT_EQ(MusicFiles(Ipod()).size(), 2u);
}

// The only file is missing, so nothing is added. The database stays byte for byte the same, no
// ".bak" is made, and only the old song's file is there.
TEST_F(IpodLibraryTest, WhenNothingIsAddedTheDatabaseIsNotRewritten) {
    const std::string before = ReadFile(testing_support::IpodDatabase(Ipod()));
    const Run run = Add(Ipod(), {dir_ / "missing.mp4"});
    EXPECT_EQ(run.result.end, LibraryRunResult::End::Failed);
    EXPECT_EQ(run.texts.back(), "Stopped: missing.mp4 could not be added (No such file or directory).");
    EXPECT_EQ(ReadFile(testing_support::IpodDatabase(Ipod())), before);
    EXPECT_FALSE(fs::exists(testing_support::IpodDatabase(Ipod()).string() + ".bak"));
    EXPECT_EQ(MusicFiles(Ipod()).size(), 1u);
}

// Episodes the converter tagged (made here by the ffmpeg tool, the way the
// converter tags them): an episode with its cover, a film named only by
// its file name, the same episode again, and the episode in another size.
TEST_F(IpodLibraryTest, AnEpisodeIsListedOnceAsATvShowWithItsArtworkAndAFilmAsAMovie) {
    TempDir here;
    const fs::path cover = here / "cover.jpg";
    ASSERT_TRUE(testing_support::MakeMedia({"-f", "lavfi", "-i", "color=c=green:size=80x60", "-frames:v", "1"}, cover));
    // Maps the test video, the tone and the cover image, with the cover as an attached picture.
    // Every copy gets the same episode tags, so length is the only difference between episodes
    // made with it.
    auto episode = [&](const fs::path& out, const std::string& seconds) {
        return testing_support::MakeMedia(
            {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=" + seconds, "-f", "lavfi", "-i",
             "sine=duration=" + seconds + ":sample_rate=22050", "-i", cover.string(), "-map", "0:v", "-map", "1:a",
             "-map", "2:v", "-c:v:0", "mpeg4", "-c:v:1", "copy", "-disposition:v:1", "attached_pic", "-c:a",
             "aac", "-b:a", "24k", "-metadata", "title=The Storm", "-metadata", "show=The Northern Lights",
             "-metadata", "season_number=2", "-metadata", "episode_sort=5", "-metadata", "episode_id=S02E05",
             "-metadata", "media_type=10"},
            out);
    };
    const fs::path storm = here / "Northern Lights S02E05.mp4";
    const fs::path again = here / "again.mp4";
    const fs::path larger = here / "larger.mp4";
    ASSERT_TRUE(episode(storm, "1"));
    // A byte-for-byte copy, so the second add of it must be found as already present.
    fs::copy_file(storm, again);
    ASSERT_TRUE(episode(larger, "2"));
    // The replacement step below depends on the two sizes differing.
    ASSERT_NE(fs::file_size(larger), fs::file_size(storm));
    // The first clip under a film-like name, so its title "Heat 1995" comes from the name alone.
    const fs::path film = here / "Heat.1995.mp4";
    fs::copy_file(First(), film);

    const Run run = Add(Ipod(), {storm, film, again});
    EXPECT_EQ(run.result.end, LibraryRunResult::End::Completed);
    EXPECT_EQ(run.result.added, 2);
    EXPECT_EQ(run.result.present, std::vector<std::string>{again.string()});
    EXPECT_NE(std::find(run.texts.begin(), run.texts.end(), "again.mp4: already on the iPod"), run.texts.end());
    // After the colon come the titles of the files that were already there.
    EXPECT_EQ(run.texts.back(), "Added 2 files to the iPod; 1 already on it: The Storm");

    IpodListing listing = ReadIpod(Ipod());
    ASSERT_TRUE(listing.parsed) << listing.error;
    EXPECT_EQ(Titles(listing), (std::vector<std::string>{"Old Song", "The Storm", "Heat 1995"}));
    const auto* tv = Track(listing, "The Storm");
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->mediatype, 0x40u);  // a TV show
    EXPECT_TRUE(tv->movie);
    EXPECT_EQ(tv->tvshow, "The Northern Lights");
    // The show is also written as the album.
    EXPECT_EQ(tv->album, "The Northern Lights");
    // Sort names drop the leading "The", as in SortNameOf.
    EXPECT_EQ(tv->sortTvshow, "Northern Lights");
    EXPECT_EQ(tv->sortTitle, "Storm");
    EXPECT_EQ(tv->season, 2u);
    EXPECT_EQ(tv->episode, 5u);
    EXPECT_EQ(tv->tvepisode, "S02E05");
    EXPECT_TRUE(tv->artwork);
    const auto* movie = Track(listing, "Heat 1995");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->mediatype, 2u);
    EXPECT_EQ(movie->tvshow, "");
    // The first clip has no attached picture.
    EXPECT_FALSE(movie->artwork);
    EXPECT_EQ(MusicFiles(Ipod()).size(), 3u);

    // The same episode in another size replaces the one the iPod holds, in
    // its playlists too.
    const fs::path oldFile = tv->file;
    // `oldFile` was copied before this add, because `tv` points into the listing that is read
    // again below.
    const Run replaced = Add(Ipod(), {larger});
    EXPECT_EQ(replaced.result.end, LibraryRunResult::End::Completed);
    EXPECT_EQ(replaced.result.added, 1);
    listing = ReadIpod(Ipod());
    ASSERT_TRUE(listing.parsed) << listing.error;
    // The replaced episode is now listed after the film.
    EXPECT_EQ(Titles(listing), (std::vector<std::string>{"Old Song", "Heat 1995", "The Storm"}));
    tv = Track(listing, "The Storm");
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->size, fs::file_size(larger));
    EXPECT_EQ(ReadFile(tv->file), ReadFile(larger));
    EXPECT_TRUE(tv->inMaster);
    EXPECT_TRUE(tv->artwork);
    // The old copy is removed, so the count stays at three.
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_EQ(MusicFiles(Ipod()).size(), 3u);
}

// A film converted again (in another folder) is the one the iPod lists
// already: the same title, kind and length. The same title at another
// length is another film; another title is another film too.
TEST_F(IpodLibraryTest, AFilmTheIpodListsAlreadyIsNotListedAgain) {
    TempDir here;
    const fs::path threeSeconds = here / "three.mp4";
    ASSERT_TRUE(testing_support::MakeMedia(
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=3", "-c:v", "mpeg4"}, threeSeconds));
    struct Copy { const char* folder; const char* name; fs::path clip; };
    // Folder, file name in it, and the clip copied there.
    const Copy copies[] = {
        {"first", "Heat.1995.mp4", First()},        // "Heat 1995", 1 s
        {"again", "Heat.1995.mp4", First()},        // the same film converted again
        {"longer", "Heat.1995.mp4", threeSeconds},  // "Heat 1995", 3 s: another film
        {"other", "Ronin.1998.mp4", First()},       // another title, 1 s
    };
    std::map<std::string, fs::path> film;
    for (const Copy& c : copies) {
        fs::create_directories(here / c.folder);
        film[c.folder] = here / c.folder / c.name;
        fs::copy_file(c.clip, film[c.folder]);
    }
    // The 1 s "Heat 1995" goes on the iPod first, so the next run has something to match.
    ASSERT_EQ(Add(Ipod(), {film["first"]}).result.added, 1);

    // "again" matches on title, kind and length and is skipped; "longer" and "other" differ in
    // length or title, so both are added.
    const Run run = Add(Ipod(), {film["again"], film["longer"], film["other"]});
    EXPECT_EQ(run.result.end, LibraryRunResult::End::Completed);
    EXPECT_EQ(run.result.added, 2);
    EXPECT_EQ(run.result.present, std::vector<std::string>{film["again"].string()});
    EXPECT_EQ(run.result.presentTitles, std::vector<std::string>{"Heat 1995"});
    EXPECT_NE(std::find(run.texts.begin(), run.texts.end(), "Heat.1995.mp4: already on the iPod"), run.texts.end());
    EXPECT_EQ(run.texts.back(), "Added 2 files to the iPod; 1 already on it: Heat 1995");

    const IpodListing listing = ReadIpod(Ipod());
    ASSERT_TRUE(listing.parsed) << listing.error;
    EXPECT_EQ(Titles(listing), (std::vector<std::string>{"Old Song", "Heat 1995", "Heat 1995", "Ronin 1998"}));
    EXPECT_EQ(MusicFiles(Ipod()).size(), 4u);

    // Added again alone: nothing is added, and the line says which it held.
    const Run alone = Add(Ipod(), {film["again"]});
    // The 3 s copy is listed now too, yet "again" still matches the 1 s one, so nothing is added.
    EXPECT_EQ(alone.result.added, 0);
    EXPECT_EQ(alone.texts.back(), "Added 0 files to the iPod; 1 already on it: Heat 1995");
}

// Runs `body` in a child process whose files cannot grow beyond `limit`
// bytes: a write past it fails as on a full file system. Returns what
// `body` returned.
std::string WithFileSizeLimit(rlim_t limit, const std::function<std::string()>& body) {
    // The pipe carries the body's result out of the child; test failures inside the child are not
    // seen by the parent, only this string.
    int fds[2];
    // No test expects "no pipe", so a failed pipe makes the caller's check fail.
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    // Child: SIGXFSZ is ignored, so a write past the limit fails with EFBIG ("File too large")
    // instead of killing the process. The soft and hard limits are both set.
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        const std::string out = body();
        // One write. A short write makes the child exit with 1, which the parent flags.
        const ssize_t written = ::write(fds[1], out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Any exit but 0, or a signal, is reported with the raw status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    return out;
}

// The added count and the last status text joined by "|", for example "1|Stopped: …". An empty
// text list gives "1|".
std::string Outcome(const LibraryRunResult& r, const std::vector<std::string>& texts) {
    return std::to_string(r.added) + "|" + (texts.empty() ? "" : texts.back());
}

TEST_F(IpodLibraryTest, AFullIpodFailsTheFileThatDoesNotFitAndWritesTheRest) {
    // 48 KiB applies to each file: the first clip and the database each fit with room to spare,
    // but the second clip does not.
    const rlim_t limit = 48 * 1024;
    ASSERT_LT(fs::file_size(First()), limit / 2);
    ASSERT_GT(fs::file_size(Second()), limit);
    ASSERT_LT(fs::file_size(testing_support::IpodDatabase(Ipod())), limit / 2);

    const std::string outcome = WithFileSizeLimit(limit, [&] {
        const Run run = Add(Ipod(), {First(), Second()});
        return Outcome(run.result, run.texts);
    });
    EXPECT_EQ(outcome, "1|Stopped: second.mp4 could not be added (File too large).");
    const IpodListing listing = ReadIpod(Ipod());
    ASSERT_TRUE(listing.parsed) << listing.error;
    EXPECT_EQ(Titles(listing), (std::vector<std::string>{"Old Song", "First Clip"}));
    EXPECT_EQ(MusicFiles(Ipod()).size(), 2u);
}

TEST_F(IpodLibraryTest, AFailedDatabaseWriteLeavesTheOldDatabaseWithEveryOldTrack) {
    // An iPod whose database is larger than the clips, and a file system
    // with room for its backup but not for the larger new database.
    TempDir here;
    const fs::path ipod = here / "ipod";
    // Built with 80 extra tracks; with the old song that makes 81, so the database outgrows each
    // clip.
    ASSERT_TRUE(MakeStandInIpod(ipod, 80));
    const fs::path database = testing_support::IpodDatabase(ipod);
    const std::string before = ReadFile(database);
    const IpodListing old = ReadIpod(ipod);
    ASSERT_EQ(old.tracks.size(), 81u);
    // The ".bak" is the same size as the old database and fits, and both clip copies fit. Only the
    // new database, which lists two more tracks, hits the limit.
    const rlim_t limit = before.size() + 1;
    ASSERT_LT(fs::file_size(First()), limit);
    ASSERT_LT(fs::file_size(Second()), limit);

    const std::string outcome = WithFileSizeLimit(limit, [&] {
        const Run run = Add(ipod, {First(), Second()});
        return Outcome(run.result, run.texts);
    });
    // 0 added: once the database cannot be written, neither clip counts as added.
    EXPECT_EQ(outcome.rfind("0|Stopped: the iPod's database could not be written (", 0), 0u) << outcome;

    EXPECT_EQ(ReadFile(database), before);
    EXPECT_EQ(ReadFile(database.string() + ".bak"), before);
    const IpodListing after = ReadIpod(ipod);
    ASSERT_TRUE(after.parsed) << after.error;
    EXPECT_EQ(Titles(after), Titles(old));
    // The copies the database does not list are gone; no temporary file stays.
    EXPECT_EQ(MusicFiles(ipod).size(), 1u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(database.parent_path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"iTunesDB", "iTunesDB.bak"}));
}

// The table uses the /proc/self/mountinfo layout: mount id, parent id, major:minor, root, mount
// point, options, separator, type, source, super options. Only the read-write mount with a
// database is listed. "/" and the stick lack one, and "locked" is mounted read-only.
TEST(IpodDetection, OnlyMountedVolumesHoldingAnIpodDatabaseAreIpods) {
    TempDir dir;
    ASSERT_TRUE(MakeStandInIpod(dir / "ipod"));
    ASSERT_TRUE(MakeStandInIpod(dir / "locked"));
    fs::create_directories(dir / "stick");
    auto line = [](int id, const fs::path& at, const std::string& options, const std::string& source) {
        return std::to_string(id) + " 1 8:" + std::to_string(id) + " / " + at.string() + " " + options +
               " - vfat " + source + " rw\n";
    };
    const std::string table = line(24, "/", "rw", "/dev/nvme0n1p2") +
                              line(30, dir / "stick", "rw,nosuid", "/dev/sdb1") +
                              line(31, dir / "ipod", "rw,nosuid", "/dev/sdc1") +
                              line(32, dir / "locked", "ro,nosuid", "/dev/sdd1");
    const std::vector<Volume> ipods =
        ListIpods(table, [](const std::string& d) { return d == "/dev/sdc1" ? "JOHN'S IPOD" : ""; });
    // The label comes from the callback for /dev/sdc1, and the mount point gets a trailing slash.
    EXPECT_EQ(ipods, (std::vector<Volume>{{"JOHN'S IPOD", 3, (dir / "ipod").string() + "/"}}));

    EXPECT_TRUE(HoldsIpodDatabase((dir / "ipod").string()));
    EXPECT_FALSE(HoldsIpodDatabase((dir / "stick").string()));
    EXPECT_TRUE(IpodRefusal((dir / "ipod").string()).ok());
    EXPECT_EQ(IpodRefusal((dir / "stick").string()).reason,
              (dir / "stick").string() + " is not an iPod: it holds no iPod_Control/iTunes/iTunesDB");
    // Checking the stick creates nothing on it.
    EXPECT_TRUE(fs::is_empty(dir / "stick"));
    // A database that is not one.
    WriteFile(testing_support::IpodDatabase(dir / "locked"), "not a database");
    const media::Result damaged = IpodRefusal((dir / "locked").string());
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.reason.rfind("the iPod's database could not be read (", 0), 0u) << damaged.reason;
}

}  // namespace
}  // namespace engine
