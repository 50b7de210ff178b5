/*
 * Writes a track's sample tables from its SampleRecord list: decode times, key samples, chunk
 * runs, sample sizes and chunk offsets. Each record stands for one chunk, so first-chunk numbers
 * and offsets come one per record. Tables whose entry count is known only after their loop write a
 * placeholder count, then PatchCount overwrites it while FinishBox patches the box size.
 */
#include "mp4/sample_tables.h"

namespace mp4 {
namespace {

// Overwrites a 32-bit entry count written earlier at `at`, then returns to
// the end of what was written.
void PatchCount(Mp4OutputStream& out, int64_t at, uint32_t count) {
    int64_t end = out.Tell();
    // Tell has flushed the entries; the later Seek(end) flushes the four patched bytes at `at`
    // before moving back, so the count lands in place.
    out.Seek(at);
    out.PutBe32(count);
    out.Seek(end);
}

}  // namespace

void SttsBox(Mp4OutputStream& out, const Mp4Track& track) {
    // 24 bytes: header, version and flags, a count of 1 and one entry, since every sample shares
    // sampleDuration.
    out.PutBe32(24);
    out.PutTag("stts");
    out.PutBe32(0);
    out.PutBe32(1);
    out.PutBe32(static_cast<uint32_t>(track.timedSampleCount));
    out.PutBe32(static_cast<uint32_t>(track.sampleDuration));
}

void StssBox(Mp4OutputStream& out, const Mp4Track& track) {
    // When every sample is a key sample the box is left out, and audio tracks never get one.
    if (track.kind != TrackKind::Video || track.keySampleCount >= track.sampleCount) return;
    int64_t start = BeginBox(out, "stss");
    out.PutBe32(0);
    int64_t countAt = out.Tell();
    out.PutBe32(static_cast<uint32_t>(track.sampleCount));
    uint32_t written = 0;
    for (int32_t i = 0; i < track.sampleCount; ++i) {
        if (track.samples[static_cast<size_t>(i)].key == 0) continue;
        // Sample numbers are 1-based.
        out.PutBe32(static_cast<uint32_t>(i + 1));
        ++written;
    }
    PatchCount(out, countAt, written);
    out.FinishBox(start);
}

void StscBox(Mp4OutputStream& out, const Mp4Track& track) {
    int64_t start = BeginBox(out, "stsc");
    out.PutBe32(0);
    int64_t countAt = out.Tell();
    out.PutBe32(static_cast<uint32_t>(track.sampleCount));
    uint32_t written = 0;
    for (int32_t i = 0; i < track.sampleCount; ++i) {
        const SampleRecord& record = track.samples[static_cast<size_t>(i)];
        // One entry per run of records with equal samplesInChunk: values 1, 1, 2, 2 give entries
        // for chunks 1 and 3.
        if (i > 0 && record.samplesInChunk == track.samples[static_cast<size_t>(i - 1)].samplesInChunk)
            continue;
        out.PutBe32(static_cast<uint32_t>(i + 1));  // first chunk
        out.PutBe32(record.samplesInChunk);
        out.PutBe32(1);                             // sample description index
        ++written;
    }
    PatchCount(out, countAt, written);
    out.FinishBox(start);
}

void StszBox(Mp4OutputStream& out, const Mp4Track& track) {
    int64_t start = BeginBox(out, "stsz");
    out.PutBe32(0);
    bool common = true;
    uint32_t total = 0;
    for (int32_t i = 0; i < track.sampleCount; ++i) {
        const SampleRecord& record = track.samples[static_cast<size_t>(i)];
        // A record can stand for `entries` samples of equal size, each size / entries bytes, and
        // total counts those samples: size 600 with 3 entries gives three samples of 200.
        total += record.entries;
        if (i > 0) {
            const SampleRecord& previous = track.samples[static_cast<size_t>(i - 1)];
            if (record.size / record.entries != previous.size / previous.entries) common = false;
        }
    }
    if (common) {
        // With all per-sample sizes equal, one shared size replaces the table; with no samples
        // this writes 0 and 0.
        out.PutBe32(track.sampleCount > 0 ? track.samples[0].size / track.samples[0].entries : 0);
        out.PutBe32(total);
    } else {
        out.PutBe32(0);
        out.PutBe32(total);
        for (int32_t i = 0; i < track.sampleCount; ++i) {
            const SampleRecord& record = track.samples[static_cast<size_t>(i)];
            for (uint32_t e = 0; e < record.entries; ++e) out.PutBe32(record.size / record.entries);
        }
    }
    out.FinishBox(start);
}

void StcoBox(Mp4OutputStream& out, const Mp4Track& track) {
    // Decided by where the box itself starts, past 0xFFFFFFFF in the file.
    bool wide = out.Tell() > 0xFFFFFFFFLL;
    int64_t start = BeginBox(out, wide ? "co64" : "stco");
    out.PutBe32(0);
    out.PutBe32(static_cast<uint32_t>(track.sampleCount));
    // One offset per record, the file position taken when its sample was appended.
    for (int32_t i = 0; i < track.sampleCount; ++i) {
        int64_t position = track.samples[static_cast<size_t>(i)].position;
        if (wide)
            out.PutBe64(static_cast<uint64_t>(position));
        else
            out.PutBe32(static_cast<uint32_t>(position));
    }
    out.FinishBox(start);
}

}  // namespace mp4
