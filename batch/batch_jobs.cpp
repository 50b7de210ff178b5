/*
 * Plans how many batch files convert at once and how many encoder threads each gets. The inputs
 * are the processor count that libavutil reports and the MemAvailable line of /proc/meminfo.
 * PlanJobsHere gathers both for this machine and hands them to PlanJobs, whose arithmetic takes
 * any values, so other numbers can be fed in.
 */
#include "batch/batch_jobs.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

extern "C" {
#include <libavutil/cpu.h>
}

namespace engine {

int32_t ProcessorCount() { return std::max(1, av_cpu_count()); }

std::optional<uint64_t> MemAvailableOf(std::string_view meminfo) {
    constexpr std::string_view key = "MemAvailable:";
    size_t at = meminfo.find(key);
    // The key starts a line.
    while (at != std::string_view::npos && at > 0 && meminfo[at - 1] != '\n') at = meminfo.find(key, at + 1);
    if (at == std::string_view::npos) return std::nullopt;
    at = meminfo.find_first_not_of(' ', at + key.size());
    if (at == std::string_view::npos) return std::nullopt;
    uint64_t kib = 0;
    const auto [end, ec] = std::from_chars(meminfo.data() + at, meminfo.data() + meminfo.size(), kib);
    // The number must be followed at once by " kB"; any other unit, or text after the digits,
    // gives nothing instead of a guess.
    if (ec != std::errc() || meminfo.substr(static_cast<size_t>(end - meminfo.data())).rfind(" kB", 0) != 0)
        return std::nullopt;
    // A count whose byte value would overflow 64 bits is refused.
    if (kib > UINT64_MAX / 1024) return std::nullopt;
    return kib * 1024;
}

std::optional<uint64_t> AvailableMemoryBytes() {
    std::ifstream in("/proc/meminfo");
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return MemAvailableOf(text.str());
}

JobsPlan PlanJobs(const JobsWanted& wanted, int32_t processors, std::optional<uint64_t> available) {
    processors = std::max(processors, 1);
    JobsPlan plan;
    // A wanted count of 0 takes half the processors: 8 processors give 4 jobs, and 1 processor
    // gives 1. The result is then capped at the number of files, with at least 1 even for an empty
    // batch.
    int64_t jobs = wanted.jobs > 0 ? wanted.jobs : std::max(processors / 2, 1);
    jobs = std::min(jobs, std::max<int64_t>(static_cast<int64_t>(wanted.files), 1));
    if (available) {
        // With 8 GiB available, 4096 MiB / 160 MiB gives 25 jobs that fit. With 200 MiB available,
        // 100 / 160 is 0, which is raised to 1.
        const int64_t fit = std::max<int64_t>(1, static_cast<int64_t>(*available / 2 / kPeakBytesOfOneJob));
        plan.cutForMemory = jobs > fit;
        jobs = std::min(jobs, fit);
    }
    plan.jobs = static_cast<int32_t>(jobs);
    if (wanted.encoderThreads > 0)
        plan.encoderThreads = wanted.encoderThreads;
    else if (plan.jobs > 1)
        plan.encoderThreads = std::max(processors / plan.jobs, 1);
    return plan;
}

JobsPlan PlanJobsHere(const JobsWanted& wanted) {
    return PlanJobs(wanted, ProcessorCount(), AvailableMemoryBytes());
}

}  // namespace engine
