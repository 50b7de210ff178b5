// Several files of a batch at once: each file's outcome lands in its own
// row whatever order they end in, a stop ends them all, and how many run
// at once follows the processors and the memory.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

#include "batch/batch_jobs.h"
#include "batch/batch_runner.h"

using namespace engine;

namespace {

// What every fake engine of a batch shares: the inputs that do not open, a
// log of the calls, and the sink of each running output.
struct FakeEngines {
    std::set<std::string> unopenable;
    std::vector<std::string> log;
    std::map<std::string, ProgressSink*> running;
};

// A started file runs until the test makes it report.
class FakeEngine : public ConversionEngine {
public:
    explicit FakeEngine(FakeEngines& all) : all_(all) {}
    media::Result OpenInput(const std::string& input) override {
        all_.log.push_back("open " + input);
        if (!all_.unopenable.count(input)) return media::Result::Ok();
        return media::Result::Failure(EINVAL, "cannot be opened");
    }
    media::Result Start(const std::string& output, const settings::JobParams&, ProgressSink& sink) override {
        all_.log.push_back("start " + output);
        all_.running[output] = &sink;
        output_ = output;
        return media::Result::Ok();
    }
    void End() override {
        all_.running.erase(output_);
        output_.clear();
    }

private:
    FakeEngines& all_;
    std::string output_;
};

struct ParallelFixture : ::testing::Test {
    FakeEngines engines;
    std::deque<std::pair<size_t, Outcome>> posted;  // finish notifications on their way to the owner
    std::vector<std::string> texts;                 // status texts with the row they came for
    std::unique_ptr<BatchRunner> batch;

    void Make(size_t jobs, std::initializer_list<const char*> inputs) {
        settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
        s.outputFolder = "/out/";
        batch = std::make_unique<BatchRunner>(
            settings::IpodProfile(), [this](int32_t) { return std::make_unique<FakeEngine>(engines); },
            BatchRunner::Hooks{
                .progressText = [this](size_t row,
                                       const std::string& text) { texts.push_back(std::to_string(row) + " " + text); },
                .finished = [this](size_t row, Outcome outcome,
                                   const std::string&) { posted.emplace_back(row, outcome); },
                .statusLine = [this](const std::string& text) { texts.push_back(text); }});
        batch->SetSettings(s);
        batch->SetLanes(jobs, 0);
        for (const char* input : inputs) batch->AddFile(input);
    }
    // The file writing `output` reports; the owner's loop handles what was posted.
    void Report(const std::string& output, int32_t percent) {
        ASSERT_TRUE(engines.running.count(output)) << output;
        engines.running[output]->OnProgress(percent, 1);
        while (!posted.empty()) {
            auto [row, outcome] = posted.front();
            posted.pop_front();
            batch->OnJobFinished(row, outcome);
        }
    }
    std::vector<std::string> Statuses() const {
        std::vector<std::string> s;
        for (const FileListEntry& r : batch->rows()) s.emplace_back(StatusText(r.status));
        return s;
    }
    std::vector<std::string> Opened() const {
        std::vector<std::string> opened;
        for (const std::string& line : engines.log)
            if (line.rfind("open ", 0) == 0) opened.push_back(line.substr(5));
        return opened;
    }
};

using Rows = std::vector<size_t>;
using Texts = std::vector<std::string>;

}  // namespace

TEST_F(ParallelFixture, EachFileEndsInItsOwnRowWhateverOrderTheyEndIn) {
    Make(2, {"/v/a.avi", "/v/b.avi", "/v/c.avi", "/v/a.mkv", "/v/bad.avi"});
    engines.unopenable = {"/v/bad.avi"};
    batch->Start();
    EXPECT_TRUE(batch->busy());
    EXPECT_EQ(batch->RunningRows(), (Rows{0, 1}));
    Report("/out/b.mp4", 100);
    EXPECT_EQ(batch->RunningRows(), (Rows{0, 2}));
    Report("/out/c.mp4", -1);
    // Same name as the first row's output: the batch's rule numbers it.
    EXPECT_EQ(batch->RunningRows(), (Rows{0, 3}));
    Report("/out/a (2).mp4", 100);
    EXPECT_EQ(batch->RunningRows(), (Rows{0}));  // the last row did not open
    EXPECT_TRUE(batch->busy());
    Report("/out/a.mp4", 100);
    EXPECT_FALSE(batch->busy());
    EXPECT_EQ(Statuses(), (Texts{"Completed", "Completed", "Failed", "Completed", "Failed"}));
    EXPECT_EQ(batch->rows()[4].failure, "cannot be opened");
    EXPECT_EQ(engines.log, (Texts{"open /v/a.avi", "start /out/a.mp4", "open /v/b.avi", "start /out/b.mp4",
                                  "open /v/c.avi", "start /out/c.mp4", "open /v/a.mkv", "start /out/a (2).mp4",
                                  "open /v/bad.avi"}));
    // Each file's sink speaks of its own row.
    EXPECT_EQ(texts, (Texts{"(1/5) a.avi Opening...", "(2/5) b.avi Opening...", "1 (2/5)  b.avi  100%",
                            "(3/5) c.avi Opening...", "(4/5) a.mkv Opening...", "3 (4/5)  a.mkv  100%",
                            "(5/5) bad.avi Opening...", "(5/5) bad.avi Conversion failed.",
                            "0 (1/5)  a.avi  100%"}));
}

// The rows a stop kept from starting are canceled too.
TEST_F(ParallelFixture, AStopEndsEveryRunningFileAndStartsNoOther) {
    Make(2, {"/v/a.avi", "/v/b.avi", "/v/c.avi"});
    batch->Start();
    batch->Stop();
    EXPECT_TRUE(batch->stopping());
    // A file that completes as the stop comes stays completed.
    Report("/out/a.mp4", 100);
    EXPECT_EQ(batch->RunningRows(), (Rows{1}));
    Report("/out/b.mp4", 5);
    EXPECT_FALSE(batch->busy());
    EXPECT_EQ(Statuses(), (Texts{"Completed", "Canceled", "Canceled"}));
    EXPECT_EQ(Opened(), (Texts{"/v/a.avi", "/v/b.avi"}));
}

TEST(JobsPlan, FollowsTheProcessorsTheFilesAndTheMemory) {
    constexpr uint64_t MiB = uint64_t{1} << 20;
    const uint64_t peak = kPeakBytesOfOneJob;
    struct Case {
        JobsWanted wanted;
        int32_t processors;
        std::optional<uint64_t> available;
        int32_t jobs, encoderThreads;
        bool cut;
    } cases[] = {
        {{1, 0, 10}, 8, 64 * 1024 * MiB, 1, 0, false},        // one at a time: the encoders' own count
        {{0, 0, 10}, 8, 64 * 1024 * MiB, 4, 2, false},        // auto: half the processors
        {{0, 0, 10}, 3, 64 * 1024 * MiB, 1, 0, false},
        {{0, 0, 10}, 1, 64 * 1024 * MiB, 1, 0, false},        // auto: at least one
        {{2, 0, 10}, 2, 64 * 1024 * MiB, 2, 1, false},
        {{2, 3, 10}, 16, 64 * 1024 * MiB, 2, 3, false},       // the user's thread count holds
        {{99, 0, 3}, 16, 64 * 1024 * MiB, 3, 5, false},       // no more jobs than files
        {{99, 0, 200}, 16, 10 * peak, 5, 3, true},            // half the memory holds five
        {{99, 0, 200}, 16, 10 * peak - 1, 4, 4, true},
        {{4, 0, 10}, 16, 100 * MiB, 1, 0, true},              // always one
        {{4, 0, 2}, 16, 4 * peak, 2, 8, false},               // the files, not the memory, cut it
        {{4, 0, 10}, 16, std::nullopt, 4, 4, false},          // memory unknown
    };
    for (const Case& c : cases) {
        const JobsPlan plan = PlanJobs(c.wanted, c.processors, c.available);
        SCOPED_TRACE(testing::Message() << "jobs " << c.wanted.jobs << ", files " << c.wanted.files << ", "
                                        << c.processors << " processors");
        EXPECT_EQ(plan.jobs, c.jobs);
        EXPECT_EQ(plan.encoderThreads, c.encoderThreads);
        EXPECT_EQ(plan.cutForMemory, c.cut);
    }
}

TEST(JobsPlan, AvailableMemoryFromTheKernelsTable) {
    EXPECT_EQ(MemAvailableOf("MemTotal:       32768000 kB\nMemFree:  100 kB\nMemAvailable:   24258940 kB\n"),
              uint64_t{24258940} * 1024);
    EXPECT_EQ(MemAvailableOf("MemTotal:       32768000 kB\nMemFree:  100 kB\n"), std::nullopt);
    EXPECT_EQ(MemAvailableOf("XMemAvailable: 5 kB\n"), std::nullopt);
    EXPECT_TRUE(AvailableMemoryBytes().has_value());  // this machine's /proc/meminfo
}
