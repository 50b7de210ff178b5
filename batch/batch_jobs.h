// How many files of a batch convert at once, and how many threads each
// file's video encoder gets: the processors kept busy without running more
// threads than they take, and never more files at once than the memory
// holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// The most memory one conversion holds at its peak. Measured with `make
// bench` ("A batch of 4 files" in bench/RESULTS.md, on 2 processors): the
// 1080p source with 5.1 sound peaks at 104 MiB on its own (the whole
// process, libraries included), the largest of the four; the batch with two
// at once at 138 MiB. Rounded up to 160 MiB for the decoder's threads on
// larger machines: one per processor plus one, at most 16, each holding a
// 3 MiB picture of a 1080p source (13 more than here: about 40 MiB).
inline constexpr uint64_t kPeakBytesOfOneJob = uint64_t{160} << 20;

// The processors this process may run on (at least 1).
int32_t ProcessorCount();

// MemAvailable of /proc/meminfo, in bytes; nothing when it cannot be read.
std::optional<uint64_t> AvailableMemoryBytes();
// The same, from the text of /proc/meminfo.
std::optional<uint64_t> MemAvailableOf(std::string_view meminfo);

struct JobsWanted {
    int32_t jobs = 1;             // files at once; 0: half the processors, at least 1
    int32_t encoderThreads = 0;   // a count the user gave, or 0: fit them to the jobs
    size_t files = 0;             // files in the batch
};

struct JobsPlan {
    int32_t jobs = 1;             // files at once
    int32_t encoderThreads = 0;   // per file; 0: the encoders' own count for the processors
    bool cutForMemory = false;    // fewer jobs than wanted, for the memory
};

// The jobs wanted, cut so that their peaks together stay under half of the
// `available` memory (at least one job; not cut when it is unknown) and to
// the number of files. One job gets the encoders' own thread count; each of
// several gets processors / jobs threads (at least 1), unless the user gave
// a count.
JobsPlan PlanJobs(const JobsWanted& wanted, int32_t processors, std::optional<uint64_t> available);
// The same for this machine's processors and available memory.
JobsPlan PlanJobsHere(const JobsWanted& wanted);

}  // namespace engine
