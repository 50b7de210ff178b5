// What `--help` prints and the manual page, both made from the same texts
// and the same option table, so that they cannot drift apart.
#pragma once

#include <string>

#include "settings/settings.h"

namespace cli {

// The full help: usage, options, output, exit statuses, files, examples.
std::string UsageText(const settings::DeviceProfile& profile);

// The usage line and a pointer to --help, for bad usage.
std::string ShortUsage(const settings::DeviceProfile& profile);

// The manual page of <program>-cli in roff (man(7)) form.
std::string ManualPage(const settings::DeviceProfile& profile, const std::string& version);

}  // namespace cli
