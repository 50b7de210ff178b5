// The steps after a batch that hand its outputs to a player: the copy onto
// a PSP volume and the addition to an iPod's own database. Each shows its
// progress on standard error and names each file it handed over on standard
// output, and returns its part of the exit status: 0, 1 when a file could
// not be handed over, 130 when it was stopped.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert/converted_file.h"

namespace cli {

struct StepOutput {
    bool live = false;   // standard error is a terminal: progress redraws one line
    bool quiet = false;  // only a failure is told
};

// "copied<TAB><path on the PSP>" per file.
int CopyOutputsToPsp(const std::string& volume, const std::vector<engine::ConvertedFile>& files,
                     StepOutput output, std::function<bool()> stopRequested);

// "added<TAB><output file>" per file, and "already on the iPod<TAB><output
// file>" per file the iPod held already.
int AddOutputsToIpod(const std::string& ipod, const std::vector<std::string>& files,
                     StepOutput output, std::function<bool()> stopRequested);

}  // namespace cli
