/*
 * Tests the two actions offered after a batch: adding converted outputs to a media library and
 * asking the computer to power off. Fake library and power services record what they are handed.
 * AddToMediaLibrary is expected to connect only when there is something to add, offer each
 * converted row's path in list order, stop at the first refusal and still finish the connection,
 * then release it. RequestPowerOff is expected to report a refusal through its text callback and
 * say nothing on acceptance.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "batch/file_list_entry.h"
#include "devices/media_library.h"
#include "app/power_service.h"

namespace engine {
namespace {

// A library that records what it is given and refuses the file numbered
// `refuseAt` (counting from 1), or every connection.
struct FakeLibrary : MediaLibrary {
    bool reachable = true;
    int refuseAt = 0;
    int connections = 0;
    // Each Connection raises this count when built and lowers it when destroyed, so zero after a
    // run shows the connection was released.
    int open = 0;
    int finished = 0;
    std::vector<std::string> offered;

    struct Connection : MediaLibraryConnection {
        explicit Connection(FakeLibrary& l) : lib(l) { ++lib.open; }
        ~Connection() override { --lib.open; }
        LibraryAddOutcome AddFile(const std::string& path, const FileCopyHooks&) override {
            lib.offered.push_back(path);
            // offered grows over the library's whole life, so refuseAt 2 refuses the second path
            // offered, whichever row it came from.
            if (static_cast<int>(lib.offered.size()) == lib.refuseAt)
                return {LibraryAddOutcome::Result::Failed, media::Result::Failure(EACCES, "refused"), {}};
            return {LibraryAddOutcome::Result::Added, {}, {}};
        }
        media::Result Finish() override {
            ++lib.finished;
            return media::Result::Ok();
        }
        FakeLibrary& lib;
    };

    std::string Name() const override { return "player"; }
    bool Available() const override { return true; }
    std::string UnavailableReason() const override { return {}; }
    media::ResultOr<std::unique_ptr<MediaLibraryConnection>> Connect() override {
        ++connections;
        // An unreachable library fails Connect with ENODEV and hands out no connection.
        if (!reachable) return {media::Result::Failure(ENODEV, {})};
        return {media::Result::Ok(), std::make_unique<Connection>(*this)};
    }
};

// Paths come from ConvertedPaths, which joins the folder with each chosen row's output name. Every
// status text is collected, and the last one is the summary.
int32_t AddRows(MediaLibrary& library, const std::string& folder, const std::vector<FileListEntry>& rows,
                std::vector<std::string>* texts = nullptr) {
    LibraryRunHooks hooks;
    hooks.status = [texts](const std::string& t) {
        if (texts) texts->push_back(t);
    };
    return AddToMediaLibrary(library, ConvertedPaths(rows, folder), hooks).added;
}

std::vector<FileListEntry> Rows(const std::vector<std::pair<const char*, const char*>>& rows) {
    std::vector<FileListEntry> out;
    for (const auto& [name, status] : rows) {
        FileListEntry e;
        e.outputName = name;
        // Rows set only the output name and status; every other field keeps its default.
        e.status = *RowStatusOf(status);
        out.push_back(e);
    }
    return out;
}

TEST(MediaLibraryAction, ConvertedRowsInListOrderStoppingAtTheFirstRefusal) {
    const auto rows = Rows({{"a.mp4", "Completed"}, {"b.mp4", "Failed"}, {"c.mp4", ""},
                            {"d.mp4", "Canceled"}, {"e.mp4", "Completed"}, {"f.mp4", "Completed"}});
    FakeLibrary all;
    std::vector<std::string> texts;
    EXPECT_EQ(AddRows(all, "/videos/", rows, &texts), 4);
    EXPECT_EQ(texts.back(), "Added 4 files to the player.");
    EXPECT_EQ(all.offered, (std::vector<std::string>{"/videos/a.mp4", "/videos/d.mp4",
                                                     "/videos/e.mp4", "/videos/f.mp4"}));
    EXPECT_EQ(all.open, 0);

    FakeLibrary refusing;
    // Refusing the second offer means d.mp4 fails after a.mp4 was added, so one file is added and
    // e and f are never offered.
    refusing.refuseAt = 2;
    texts.clear();
    EXPECT_EQ(AddRows(refusing, "/videos/", rows, &texts), 1);
    EXPECT_EQ(texts.back(), "Stopped: d.mp4 could not be added (refused).");
    EXPECT_EQ(refusing.finished, 1);  // what was added before the refusal is kept
    EXPECT_EQ(refusing.offered, (std::vector<std::string>{"/videos/a.mp4", "/videos/d.mp4"}));
    EXPECT_EQ(refusing.open, 0);

    FakeLibrary unreachable;
    unreachable.reachable = false;
    EXPECT_EQ(AddRows(unreachable, "/videos/", rows), 0);
    EXPECT_EQ(unreachable.connections, 1);
    EXPECT_TRUE(unreachable.offered.empty());
}

TEST(MediaLibraryAction, EveryRowFailedReachesNoLibrary) {
    FakeLibrary lib;
    // "FAILED" in capitals also reads as failed, so with no row to add, Connect is never called.
    EXPECT_EQ(AddRows(lib, "/v/", Rows({{"a.mp4", "Failed"}, {"b.mp4", "FAILED"}})), 0);
    EXPECT_EQ(lib.connections, 0);
    EXPECT_TRUE(lib.offered.empty());
}

TEST(MediaLibraryAction, NoLibraryHereSaysWhy) {
    NoMediaLibrary none;
    EXPECT_FALSE(none.Available());
    EXPECT_FALSE(none.UnavailableReason().empty());
    std::vector<std::string> texts;
    EXPECT_EQ(AddRows(none, "/v/", Rows({{"a.mp4", "Completed"}}), &texts), 0);
    // Without a library, the reason it gives is reported after "Stopped: ", and nothing is added.
    EXPECT_EQ(texts, std::vector<std::string>{"Stopped: " + none.UnavailableReason()});
}

struct FakePower : PowerService {
    PowerOffAnswer answer;
    int asked = 0;
    PowerOffAnswer PowerOff() override {
        ++asked;
        return answer;
    }
};

TEST(PowerOffAction, RefusalIsShownAcceptanceIsQuiet) {
    struct Case { PowerOffAnswer answer; std::vector<std::string> texts; };
    const std::vector<Case> cases = {
        {{true, ""}, {}},
        {{false, "Interactive authentication required."},
         {"The computer could not be shut down: Interactive authentication required."}},
        {{false, ""}, {"The computer could not be shut down."}},
    };
    for (const Case& c : cases) {
        FakePower power;
        power.answer = c.answer;
        std::vector<std::string> texts;
        EXPECT_EQ(RequestPowerOff(power, [&](const std::string& t) { texts.push_back(t); }),
                  c.answer.accepted);
        EXPECT_EQ(power.asked, 1);
        EXPECT_EQ(texts, c.texts);
    }
}

}  // namespace
}  // namespace engine
