// A stand-in iPod for the tests: a folder laid out and initialised by
// libgpod as a fifth-generation iPod Video ("MA147"), and a reader of what
// its database lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr const char* kOldSongTitle = "Old Song";
inline constexpr const char* kOldSongBytes = "the bytes of an old song";
inline constexpr const char* kOldPlaylist = "Favourites";

// Makes the iPod in `folder` (created when missing). Its database holds
// one audio track, "Old Song", with its file in the music folders, in the
// master playlist and in the playlist "Favourites"; plus `unfiledTracks`
// audio tracks listed without files (to make the database larger).
// Fails the current test (and returns false) when libgpod refuses.
bool MakeStandInIpod(const std::filesystem::path& folder, int unfiledTracks = 0);

struct IpodTrack {
    std::string title;
    std::string filetype;
    uint32_t mediatype = 0;
    bool movie = false;
    uint32_t size = 0;
    int32_t lengthMs = 0;
    int32_t bitrateKbps = 0;
    std::filesystem::path file;  // where its file is on the iPod; empty when it is missing
    bool inMaster = false;
    // What a TV show's episode is listed with.
    std::string tvshow, tvepisode, album, sortTitle, sortTvshow;
    uint32_t season = 0;
    uint32_t episode = 0;
    bool artwork = false;  // it has thumbnails for the iPod's menus
};

struct IpodPlaylist {
    std::string name;
    bool master = false;
    std::vector<std::string> titles;
};

struct IpodListing {
    bool parsed = false;
    std::string error;
    std::vector<IpodTrack> tracks;  // in database order
    std::vector<IpodPlaylist> playlists;
};

// What libgpod reads from the iPod at `folder`.
IpodListing ReadIpod(const std::filesystem::path& folder);

// Every file in the iPod's music folders, sorted.
std::vector<std::filesystem::path> MusicFiles(const std::filesystem::path& folder);

// The database file.
std::filesystem::path IpodDatabase(const std::filesystem::path& folder);

}  // namespace testing_support
