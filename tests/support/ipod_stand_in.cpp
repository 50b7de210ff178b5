/*
 * Makes a small iPod database through libgpod for tests and reads it back. MakeStandInIpod
 * initialises an empty device folder, adds one song with a real file in its own playlist, adds
 * further tracks listed with no file, and writes the database. ReadIpod parses it again into plain
 * structs, and MusicFiles and IpodDatabase give paths inside the folder. GError and libgpod
 * objects are held by the owner types from gpod_owners.
 */
#include "tests/support/ipod_stand_in.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "devices/gpod_owners.h"
#include "tests/support/test_support.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

using engine::gpod::Database;
using engine::gpod::Error;
using engine::gpod::Text;

std::string Message(GError* raw) {
    Error error(raw);
    // A failing call may leave no GError, so a fixed text takes its place.
    return error ? error->message : "unknown error";
}

// Lists an audio track in the database and its master playlist; the
// database owns it.
Itdb_Track* AddAudioTrack(Itdb_iTunesDB* db, const std::string& title) {
    // The Track owner holds the new track until release, when the database takes it. The strings
    // are g_strdup copies because the track keeps them.
    engine::gpod::Track t(itdb_track_new());
    t->title = g_strdup(title.c_str());
    t->filetype = g_strdup("MPEG audio file");
    t->mediatype = ITDB_MEDIATYPE_AUDIO;
    // 180000 ms is a three-minute track, listed at 192 kbps.
    t->tracklen = 180000;
    t->bitrate = 192;
    Itdb_Track* listed = t.release();
    // -1 appends, both to the database's tracks and to the master playlist.
    itdb_track_add(db, listed, -1);
    itdb_playlist_add_track(itdb_playlist_mpl(db), listed, -1);
    return listed;
}

}  // namespace

bool MakeStandInIpod(const fs::path& folder, int unfiledTracks) {
    fs::create_directories(folder);
    // libgpod is given the absolute path, so the folder may be relative to the working directory.
    const std::string mount = fs::absolute(folder).string();
    GError* raw = nullptr;
    if (!itdb_init_ipod(mount.c_str(), "MA147", "Stand-in", &raw)) {
        ADD_FAILURE() << "itdb_init_ipod: " << Message(raw);
        return false;
    }
    // The freshly initialised database is parsed back so that tracks can be added to it.
    Database db(itdb_parse(mount.c_str(), &raw));
    if (!db) {
        ADD_FAILURE() << "itdb_parse: " << Message(raw);
        return false;
    }
    // The song file goes beside the folder, not inside it, and is removed once libgpod has copied
    // it onto the device.
    const fs::path song = folder.parent_path() / (folder.filename().string() + "-old-song.mp3");
    WriteFile(song, kOldSongBytes);
    Itdb_Track* old = AddAudioTrack(db.get(), kOldSongTitle);
    if (!itdb_cp_track_to_ipod(old, song.c_str(), &raw)) {
        ADD_FAILURE() << "itdb_cp_track_to_ipod: " << Message(raw);
        return false;
    }
    fs::remove(song);
    Itdb_Playlist* favourites = itdb_playlist_new(kOldPlaylist, FALSE);
    itdb_playlist_add(db.get(), favourites, -1);
    itdb_playlist_add_track(favourites, old, -1);
    // These tracks are only listed, in the master playlist, and no file is copied for them.
    for (int i = 0; i < unfiledTracks; ++i) AddAudioTrack(db.get(), "Unfiled song number " + std::to_string(i + 1));
    if (!itdb_write(db.get(), &raw)) {
        ADD_FAILURE() << "itdb_write: " << Message(raw);
        return false;
    }
    return true;
}

IpodListing ReadIpod(const fs::path& folder) {
    IpodListing listing;
    const std::string mount = fs::absolute(folder).string();
    GError* raw = nullptr;
    Database db(itdb_parse(mount.c_str(), &raw));
    if (!db) {
        // parsed stays false and error holds the reason, while tracks and playlists stay empty.
        listing.error = Message(raw);
        return listing;
    }
    listing.parsed = true;
    Itdb_Playlist* master = itdb_playlist_mpl(db.get());
    for (GList* l = db->tracks; l; l = l->next) {
        auto* t = static_cast<Itdb_Track*>(l->data);
        IpodTrack track;
        // libgpod leaves absent strings null, and each one becomes an empty string here.
        track.title = t->title ? t->title : "";
        track.filetype = t->filetype ? t->filetype : "";
        track.mediatype = t->mediatype;
        track.movie = t->movie_flag != 0;
        track.size = t->size;
        track.lengthMs = t->tracklen;
        track.bitrateKbps = t->bitrate;
        // Text owns the returned path; a track without a file keeps file empty.
        Text file(itdb_filename_on_ipod(t));
        if (file) track.file = file.get();
        // A missing master playlist counts as not containing the track.
        track.inMaster = master && itdb_playlist_contains_track(master, t);
        track.tvshow = t->tvshow ? t->tvshow : "";
        track.tvepisode = t->tvepisode ? t->tvepisode : "";
        track.album = t->album ? t->album : "";
        track.sortTitle = t->sort_title ? t->sort_title : "";
        track.sortTvshow = t->sort_tvshow ? t->sort_tvshow : "";
        track.season = t->season_nr;
        track.episode = t->episode_nr;
        track.artwork = itdb_track_has_thumbnails(t);
        listing.tracks.push_back(std::move(track));
    }
    for (GList* l = db->playlists; l; l = l->next) {
        auto* p = static_cast<Itdb_Playlist*>(l->data);
        IpodPlaylist playlist;
        playlist.name = p->name ? p->name : "";
        playlist.master = itdb_playlist_is_mpl(p);
        for (GList* m = p->members; m; m = m->next) {
            auto* t = static_cast<Itdb_Track*>(m->data);
            // Titles keep the playlist's member order, one per member, duplicates included.
            playlist.titles.push_back(t->title ? t->title : "");
        }
        listing.playlists.push_back(std::move(playlist));
    }
    return listing;
}

std::vector<fs::path> MusicFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code form ends the walk with what has been found instead of throwing, so a missing
    // Music folder gives an empty list.
    for (auto it = fs::recursive_directory_iterator(folder / "iPod_Control" / "Music", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    // Sorted so the order does not depend on the directory walk.
    std::sort(files.begin(), files.end());
    return files;
}

fs::path IpodDatabase(const fs::path& folder) {
    // Only builds the path; the file need not exist.
    return folder / "iPod_Control" / "iTunes" / "iTunesDB";
}

}  // namespace testing_support
