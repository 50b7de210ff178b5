// How an operation that can fail went, as it crosses from one folder to
// another: well, or the system's error number (errno) with a reason in words
// for the user. Nothing thrown crosses a folder: a failure travels as this.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace media {

struct Result {
    int error = 0;       // errno of the failure; 0 when it went well
    // Why it failed, for the user; empty when it went well, and when the
    // failure has nothing to add to what the caller says of it.
    std::string reason;

    bool ok() const { return error == 0; }
    static Result Ok() { return {}; }
    // A failure; one without an error number of its own counts as EIO.
    static Result Failure(int error, std::string reason) {
        return {error != 0 ? error : EIO, std::move(reason)};
    }
    // A failure the system reported: its number, and its text as the reason.
    static Result SystemFailure(int error) {
        const int number = error != 0 ? error : EIO;
        return {number, std::generic_category().message(number)};
    }

    bool operator==(const Result&) const = default;
};

// What an operation that can fail made, with how it went: `value` is
// meaningful only when the result is well.
template <typename T>
struct ResultOr {
    Result result;
    T value{};

    bool ok() const { return result.ok(); }
};

}  // namespace media
