// A batch in the runner the desktop window drives, on as many lanes as
// "Files at once" gives and planned as the window plans them, for the
// benchmark's comparison with the command line's --jobs: the window's
// finish notifications come back to one thread, as its queued calls do.
//
//   bench_window_batch LANES OUTPUT_FOLDER FORMAT FILE...
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "batch/batch_jobs.h"
#include "batch/batch_runner.h"
#include "convert/conversion_worker.h"
#include "settings/settings_file.h"

namespace {

struct Finish {
    size_t row;
    engine::Outcome outcome;
    std::string reason;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s LANES OUTPUT_FOLDER FORMAT FILE...\n", argv[0]);
        return 2;
    }
    const settings::DeviceProfile& profile = settings::IpodProfile();
    settings::ConversionSettings s = settings::DefaultSettings(profile);
    s.jobs = std::atoi(argv[1]);
    s.outputFolder = settings::WithTrailingSlash(argv[2]);
    for (size_t i = 0; i < profile.formats.size(); ++i)
        if (profile.formats[i].name == std::string(argv[3])) s.format = static_cast<int32_t>(i);

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Finish> finishes;
    engine::BatchRunner::Hooks hooks;
    hooks.finished = [&](size_t row, engine::Outcome outcome, const std::string& reason) {
        {
            std::lock_guard lock(mutex);
            finishes.push_back({row, outcome, reason});
        }
        wake.notify_one();
    };
    engine::BatchRunner batch(
        profile, [&](int32_t threads) { return std::make_unique<engine::WorkerEngine>(profile.kind, threads); },
        std::move(hooks));
    batch.SetSettings(s);
    for (int i = 4; i < argc; ++i) batch.AddFile(argv[i]);
    const engine::JobsPlan plan = engine::PlanJobsHere({s.jobs, 0, batch.rows().size()});
    batch.SetLanes(static_cast<size_t>(plan.jobs), plan.encoderThreads);
    batch.Start();
    while (batch.busy()) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return !finishes.empty(); });
        Finish f = std::move(finishes.front());
        finishes.pop_front();
        lock.unlock();
        batch.OnJobFinished(f.row, f.outcome, std::move(f.reason));
    }
    int failed = 0;
    for (const auto& row : batch.rows()) failed += row.status != engine::RowStatus::Completed;
    return failed == 0 ? 0 : 1;
}
