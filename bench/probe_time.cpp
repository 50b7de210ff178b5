// Times the look the converter takes at a file's pictures before it
// converts it (fields and black borders, with the default settings), and
// prints what it found: "wall <s> cpu <s> pictures <n> verdict <kind>
// borders <T:B:L:R>", the times the median of RUNS runs (default 5).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "source/picture_probe.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* KindName(source::FieldKind kind) {
    switch (kind) {
        case source::FieldKind::Marked: return "marked";
        case source::FieldKind::Interlaced: return "interlaced";
        case source::FieldKind::Telecined: return "telecined";
        case source::FieldKind::SoftTelecined: return "soft-telecined";
        default: return "progressive";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<double> walls, cpus;
    std::optional<source::PictureFindings> found;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = CpuSeconds();
        found = source::ProbePictures(argv[1], {true, true});
        cpus.push_back(CpuSeconds() - cpu);
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!found) return 1;
    }
    const source::FieldVerdict verdict = source::JudgeFields(found->fields, found->rateNum, found->rateDen);
    const media::Bands& b = found->borders;
    std::printf("wall %.4f cpu %.4f pictures %d verdict %s borders %d:%d:%d:%d\n", Median(walls), Median(cpus),
                found->fields.pictures, KindName(verdict.kind), b.top, b.bottom, b.left, b.right);
    return 0;
}
