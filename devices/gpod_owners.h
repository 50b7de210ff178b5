// Owners of libgpod's and GLib's handles, for the code that talks to
// libgpod (the engine's iPod library and the tests' stand-in iPod).
#pragma once

#include <gpod/itdb.h>

#include <memory>

namespace engine::gpod {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const {
        Free(p);
    }
};
using Database = std::unique_ptr<Itdb_iTunesDB, Deleter<itdb_free>>;
using Track = std::unique_ptr<Itdb_Track, Deleter<itdb_track_free>>;
using Error = std::unique_ptr<GError, Deleter<g_error_free>>;
using Text = std::unique_ptr<gchar, Deleter<g_free>>;

// Runs a call that reports through a GError, keeping the error in `error`.
template <typename Call>
auto WithError(Error& error, Call&& call) {
    GError* raw = nullptr;
    auto result = call(&raw);
    error.reset(raw);
    return result;
}

}  // namespace engine::gpod
