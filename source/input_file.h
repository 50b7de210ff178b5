// Whether a path can be read as an input at all, told before anything
// opens it: a named pipe, a device or a socket may block a reader for ever.
#pragma once

#include <string>

#include "media/result.h"

namespace source {

// Well when `path` (after its symbolic links) is a regular file;
// otherwise why it cannot be an input, in words for the user ("No such
// file or directory", "a named pipe, not a regular file").
media::Result InputFileRefusal(const std::string& path);

// The system's text for an error number ("Permission denied").
std::string SystemErrorText(int error);

}  // namespace source
