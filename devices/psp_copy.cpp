/*
 * Copies converted videos and their thumbnails onto a PSP volume, and builds the status texts for
 * that copy. CopyToPsp checks the volume and makes MP_ROOT and the format's subfolder. For each
 * item, it takes the next free number from that format's counter, copies the video with progress
 * and stop hooks, then copies the thumbnail beside it. The first failure or stop returns at once.
 */
#include "devices/psp_copy.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "convert/thumbnail_writer.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// Makes `folder` when missing; true when it is a folder afterwards.
bool EnsureFolder(const fs::path& folder, int& error) {
    std::error_code ec;
    // The return value is not checked, since an existing folder is fine and is_directory decides.
    // The error is ec's, or ENOTDIR when none was reported.
    fs::create_directory(folder, ec);
    if (fs::is_directory(folder)) return true;
    error = ec ? ec.value() : ENOTDIR;
    return false;
}

bool NameTaken(const fs::path& p) {
    std::error_code ec;
    // symlink_status is used, so a dangling link counts as taken. A failed status read gives type
    // none, which also counts as taken.
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

}  // namespace

std::string CopyingText(std::string_view name, int32_t percent) {
    return "Copying " + std::string(name) + "... " + std::to_string(percent) + "%";
}

int32_t CopyPercent(uint64_t done, uint64_t total) {
    // An empty file counts as done; otherwise the percent is truncated, so 1 of 3 bytes gives 33.
    if (total == 0) return 100;
    return static_cast<int32_t>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

std::string CopyFailedText(std::string_view name, int error) {
    std::string text = "Copy stopped: " + std::string(name) + " could not be copied";
    // Error 0 adds no reason: "Copy stopped: a.mp4 could not be copied."
    if (error != 0) text += " (" + std::generic_category().message(error) + ")";
    return text + ".";
}

std::string_view PspSubfolder(int32_t format) { return format == 1 ? "100MNV01" : "100ANV01"; }

std::string PspFileName(int32_t format, int32_t number) {
    std::array<char, 32> buf{};
    // Five digits with leading zeros: format 0 with number 7 gives "MAQ00007.MP4".
    std::snprintf(buf.data(), buf.size(), format == 1 ? "M4V%05d.MP4" : "MAQ%05d.MP4", number);
    return buf.data();
}

PspCopyResult CopyToPsp(const std::string& volume, const std::vector<PspCopyItem>& items,
                        const PspCopyHooks& hooks, size_t chunkSize) {
    PspCopyResult result;
    auto status = [&](const std::string& text) {
        if (hooks.status) hooks.status(text);
    };
    auto fail = [&](const std::string& file, int error) {
        result.end = PspCopyResult::End::Failed;
        result.failedFile = file;
        result.failure = media::Result::Failure(error, CopyFailedText(fs::path(file).filename().string(), error));
        status(result.failure.reason);
        return result;
    };

    // Counters of this run: [0] "MAQ" (H.264), [1] "M4V" (MPEG-4).
    std::array<int32_t, 2> counter{0, 0};
    const fs::path root = fs::path(volume) / "MP_ROOT";
    for (const PspCopyItem& item : items) {
        // Any format other than 1 uses counter 0, the same choice PspSubfolder makes.
        const int32_t kind = item.format == 1 ? 1 : 0;
        int error = 0;
        // The volume itself is never made: a folder left behind by a volume
        // that has gone must not receive the files.
        if (!fs::is_directory(volume)) return fail(item.outputPath, ENOENT);
        const fs::path folder = root / PspSubfolder(item.format);
        if (!EnsureFolder(root, error) || !EnsureFolder(folder, error))
            return fail(item.outputPath, error);

        const std::string name = fs::path(item.outputPath).filename().string();
        FileCopyHooks copyHooks;
        copyHooks.progress = [&](uint64_t done, uint64_t total) {
            status(CopyingText(name, CopyPercent(done, total)));
        };
        copyHooks.stopRequested = hooks.stopRequested;

        fs::path target;
        FileCopyOutcome copied;
        for (;;) {
            // The pre-increment makes numbers start at 1. Once kPspMaxNumber has been used, the
            // next file fails with ENOSPC.
            if (counter[kind] >= kPspMaxNumber) return fail(item.outputPath, ENOSPC);
            target = folder / PspFileName(item.format, ++counter[kind]);
            if (NameTaken(target)) continue;
            copied = CopyFileInChunks(item.outputPath, target.string(), copyHooks, chunkSize);
            if (copied.result != FileCopyResult::TargetExists) break;  // made meanwhile: next number
        }
        if (copied.result == FileCopyResult::Stopped) {
            result.end = PspCopyResult::End::Canceled;
            status(std::string(kCopyCanceledText));
            return result;
        }
        if (copied.result != FileCopyResult::Copied) return fail(item.outputPath, copied.error);
        // The video is listed before its thumbnail is copied, so a thumbnail failure leaves it in
        // targets but not counted in copied.
        result.targets.push_back(target.string());

        const std::string thumb = ThumbnailPathOf(item.outputPath);
        // With no hooks, the thumbnail copy shows no progress and cannot be stopped. Its name
        // comes from the numbered video name, so the two match.
        const FileCopyOutcome thumbCopied =
            CopyFileInChunks(thumb, ThumbnailPathOf(target.string()), {}, chunkSize);
        if (thumbCopied.result != FileCopyResult::Copied) return fail(thumb, thumbCopied.error);
        ++result.copied;
    }
    status(std::string(kCopyCompletedText));
    return result;
}

}  // namespace engine
