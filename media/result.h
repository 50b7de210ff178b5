// How an operation that can fail went, as it crosses from one folder to
// another: well, or the system's error number (errno) with a reason in words
// for the user. Nothing thrown crosses a folder: a failure travels as this.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

namespace media {

struct Result {
    int error = 0;       // errno of the failure; 0 when it went well
    std::string reason;  // why it failed, for the user; empty when it went well

    bool ok() const { return error == 0; }
    static Result Ok() { return {}; }
    // A failure; one without an error number of its own counts as EIO.
    static Result Failure(int error, std::string reason) {
        return {error != 0 ? error : EIO, std::move(reason)};
    }
};

}  // namespace media
