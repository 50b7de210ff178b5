// "Files at once" of the settings: its entries and what each one means.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QComboBox;

namespace app {

// How many files Automatic converts at once for `processors` and the
// `available` memory (nothing: unknown).
int32_t AutomaticJobs(int32_t processors, std::optional<uint64_t> available);

// Fills the box: "Automatic (N here)", then 1 to `processors` (or to
// `chosen`, when more was stored), each entry with a tooltip saying what it
// means, and the box with one saying it of all. `chosen` (0: Automatic) is
// selected.
void FillJobs(QComboBox& box, int32_t processors, std::optional<uint64_t> available, int32_t chosen);

}  // namespace app
