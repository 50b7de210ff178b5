/*
 * Builds the "files at once" choice. AutomaticJobs asks the batch planner what it would run for a
 * list exactly as long as the processor count, so only processors and memory can limit the answer.
 * FillJobs puts that figure into the Automatic entry, then lists plain counts, and gives each
 * entry and the box a tooltip from EntryTip. Entry index equals the number of files at once, with
 * index 0 meaning Automatic.
 */
#include "app/files_at_once.h"

#include <QComboBox>
#include <algorithm>

#include "batch/batch_jobs.h"

namespace app {

int32_t AutomaticJobs(int32_t processors, std::optional<uint64_t> available) {
    // As many files as the processors could take: only the processors and
    // the memory limit the count.
    const auto files = static_cast<size_t>(std::max(processors, 1));
    return engine::PlanJobs({0, 0, files}, processors, available).jobs;
}

namespace {

// `n` is the entry's index: 0 is Automatic, and any other value is that many files at once.
QString EntryTip(int32_t n, int32_t processors, int32_t automatic) {
    if (n == 0)
        return QStringLiteral("One file for every two processors, fewer when the memory holds no more: "
                              "%1 at once on this computer (%2 processors).")
            .arg(automatic)
            .arg(processors);
    if (n == 1) return QStringLiteral("One file after another; each file's encoder uses every processor.");
    return QStringLiteral("%1 files side by side, sharing the processors: a long list is done sooner, "
                          "while each file takes longer.")
        .arg(n);
}

}  // namespace

void FillJobs(QComboBox& box, int32_t processors, std::optional<uint64_t> available, int32_t chosen) {
    const int32_t automatic = AutomaticJobs(processors, available);
    box.clear();
    box.addItem(QStringLiteral("Automatic (%1 here)").arg(automatic));
    // The last entry is the larger of the two bounds: with 8 processors and a stored 12, entries
    // run 1 to 12, so index 12 exists for setCurrentIndex below.
    for (int32_t n = 1; n <= std::max(processors, chosen); ++n) box.addItem(QString::number(n));
    // The loop index doubles as the count, since entry i holds i files at once.
    for (int i = 0; i < box.count(); ++i) box.setItemData(i, EntryTip(i, processors, automatic), Qt::ToolTipRole);
    box.setToolTip(QStringLiteral("How many files are converted at the same time.\n"
                                  "Automatic: %1\n1: %2\n2 or more: that many files side by side, sharing "
                                  "the processors: a long list is done sooner, while each file takes longer.")
                       .arg(EntryTip(0, processors, automatic), EntryTip(1, processors, automatic)));
    // Selecting by index works because entry n stands for n files, and entry 0 is Automatic.
    box.setCurrentIndex(chosen);
}

}  // namespace app
