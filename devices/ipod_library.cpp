#include "devices/ipod_library.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

#include "convert/file_facts.h"
#include "convert/movie_facts.h"
#include "devices/gpod_owners.h"
#include "settings/atomic_file.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

using gpod::Database;
using gpod::Error;
using gpod::Text;
using gpod::Track;
using gpod::WithError;

std::string MessageOf(const Error& error) {
    return error && error->message ? std::string(error->message) : std::string("unknown error");
}

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// A failure libgpod reported: its message, with no error number of its own.
media::Result GpodFailure(const Error& error) { return media::Result::Failure(EIO, MessageOf(error)); }

// libgpod takes the mount folder as an absolute path.
std::string Absolute(const std::string& folder) {
    std::error_code ec;
    fs::path p = fs::absolute(folder, ec);
    return ec ? folder : p.lexically_normal().string();
}

std::string NotAnIpodText(const std::string& folder) {
    return folder + " is not an iPod: it holds no iPod_Control/iTunes/iTunesDB";
}

std::optional<uint64_t> SystemFreeSpace(const std::string& path) {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return std::nullopt;
    return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

// Keeps the database as it is now as "<database>.bak", replacing an older
// backup only once the new one is complete. 0, or the error number.
int BackUp(const fs::path& database, size_t chunk) {
    const fs::path backup = database.string() + ".bak";
    const fs::path partial = database.string() + ".bak-partial";
    ::unlink(partial.c_str());  // left by a run that was cut off
    const FileCopyOutcome copied = CopyFileInChunks(database.string(), partial.string(), {}, chunk);
    if (copied.result != FileCopyResult::Copied) return copied.error;
    if (::rename(partial.c_str(), backup.c_str()) != 0) {
        const int e = errno;
        ::unlink(partial.c_str());
        return e;
    }
    settings::SyncFolder(database.parent_path());
    return 0;
}

gchar* Copy(const std::string& text) { return g_strdup(text.c_str()); }

// Replaces a text of the database's (freeing the old one); empty texts
// leave it unset.
void SetText(gchar*& field, const std::string& text) {
    g_free(field);
    field = text.empty() ? nullptr : Copy(text);
}

// What the file says about itself, from its tags or its name.
FileFacts FactsOf(const std::string& path, const MovieFacts& facts) {
    return FindFacts(facts.tags.texts, fs::path(path).stem().string(), {});
}

// How the iPod files a track: sound only, an episode or a film.
guint32 MediaTypeOf(const MovieFacts& facts, const FileFacts& file) {
    if (!facts.HasPicture()) return ITDB_MEDIATYPE_AUDIO;
    return file.kind == FileKind::TvShow ? ITDB_MEDIATYPE_TVSHOW : ITDB_MEDIATYPE_MOVIE;
}

// Two lengths of one film differ by less than this: the same film
// converted again may end a picture or a sound frame apart.
constexpr int64_t kSameLengthMs = 1000;

// A track the iPod lists under the same title, of the same kind and about
// as long.
bool IsSameTrack(const Itdb_Track& track, const std::string& title, guint32 mediaType, int64_t durationMs) {
    const int64_t length = track.tracklen;
    return track.title != nullptr && title == track.title && track.mediatype == mediaType &&
           (length > durationMs ? length - durationMs : durationMs - length) < kSameLengthMs;
}

bool IsEpisode(const Itdb_Track& track, const FileFacts& facts) {
    return (track.mediatype & ITDB_MEDIATYPE_TVSHOW) != 0 && track.tvshow != nullptr && facts.show == track.tvshow &&
           static_cast<int32_t>(track.season_nr) == facts.season && static_cast<int32_t>(track.episode_nr) == facts.episode;
}

class IpodConnection : public MediaLibraryConnection {
public:
    IpodConnection(std::string mount, Database db, IpodOptions options)
        : mount_(std::move(mount)), db_(std::move(db)), options_(std::move(options)) {}

    ~IpodConnection() override {
        // Never finished: the database does not list these files.
        if (!finished_) RemoveUnlisted(nullptr);
    }

    LibraryAddOutcome AddFile(const std::string& path, const FileCopyHooks& hooks) override {
        if (hooks.stopRequested && hooks.stopRequested()) return {LibraryAddOutcome::Result::Stopped, {}, {}};
        const media::ResultOr<MovieFacts> read = ReadMovieFacts(path);
        if (!read.ok()) return Failed(read.result);
        const MovieFacts& facts = read.value;
        std::error_code ec;
        const uint64_t size = fs::file_size(path, ec);
        if (ec) return Failed(media::Result::Failure(ec.value(), ec.message()));
        // The database counts a file's bytes in 32 bits.
        if (size > UINT32_MAX) return Failed(media::Result::SystemFailure(EFBIG));
        const FileFacts file = FactsOf(path, facts);
        // An episode the iPod holds already: the same file stays; another
        // one (its size differs) takes its place.
        const std::string title = ListTitle(file);
        Itdb_Track* earlier = file.kind == FileKind::TvShow ? FindEpisode(file) : nullptr;
        if (earlier && earlier->size == size) return {LibraryAddOutcome::Result::AlreadyThere, {}, title};
        // A film (or anything else but an episode) the iPod lists already.
        if (file.kind != FileKind::TvShow && FindTrack(title, MediaTypeOf(facts, file), facts.durationMs))
            return {LibraryAddOutcome::Result::AlreadyThere, {}, title};
        if (!RoomFor(size)) return Failed(media::Result::SystemFailure(ENOSPC));

        std::string target;
        FileCopyOutcome copied;
        for (int attempt = 0; attempt < 8; ++attempt) {
            Error error;
            Text dest(WithError(error, [&](GError** e) {
                return itdb_cp_get_dest_filename(nullptr, mount_.c_str(), path.c_str(), e);
            }));
            if (!dest) return Failed(GpodFailure(error));
            target = dest.get();
            copied = CopyFileInChunks(path, target, hooks, options_.copyChunk);
            // A name taken meanwhile: libgpod picks another.
            if (copied.result != FileCopyResult::TargetExists) break;
        }
        if (copied.result == FileCopyResult::Stopped) return {LibraryAddOutcome::Result::Stopped, {}, {}};
        if (copied.result != FileCopyResult::Copied) return Failed(media::Result::SystemFailure(copied.error));

        Track track(itdb_track_new());
        Error error;
        if (!WithError(error, [&](GError** e) {
                return itdb_cp_finalize(track.get(), mount_.c_str(), target.c_str(), e);
            })) {
            ::unlink(target.c_str());
            return Failed(GpodFailure(error));
        }
        Describe(*track, facts, file);
        Itdb_Track* listed = track.release();  // the database owns it from here
        itdb_track_add(db_.get(), listed, -1);
        itdb_playlist_add_track(itdb_playlist_mpl(db_.get()), listed, -1);
        // The artwork the iPod's video menus show; without it the file is
        // listed all the same.
        if (const std::optional<AttachedPicture>& cover = facts.tags.cover)
            itdb_track_set_thumbnails_from_data(listed, cover->bytes.data(), cover->bytes.size());
        added_.push_back({listed->ipod_path, target});
        if (earlier) Replace(earlier, listed);
        return {LibraryAddOutcome::Result::Added, {}, title};
    }

    media::Result Finish() override {
        finished_ = true;
        if (added_.empty()) return media::Result::Ok();  // nothing to write: the database stays untouched
        if (const int backupError = BackUp(db_->filename, options_.copyChunk); backupError != 0) {
            RemoveUnlisted(nullptr);
            return media::Result::Failure(
                backupError, "the iPod's database could not be backed up (" + ErrnoText(backupError) + ")");
        }
        Error error;
        if (!WithError(error, [&](GError** e) { return itdb_write(db_.get(), e); })) {
            // libgpod replaces the database in one step, so the old one is
            // normally still in place; whatever the iPod's database lists
            // now decides which of the new files stay.
            Error readError;
            Database onDisk(WithError(readError, [&](GError** e) { return itdb_parse(mount_.c_str(), e); }));
            RemoveUnlisted(onDisk.get());
            return media::Result::Failure(EIO, "the iPod's database could not be written (" + MessageOf(error) + ")");
        }
        // The database lists their replacements now.
        for (const std::string& file : replaced_) ::unlink(file.c_str());
        return media::Result::Ok();
    }

private:
    struct Added {
        std::string ipodPath;  // as the database names it
        std::string file;      // where it was copied to
    };

    static LibraryAddOutcome Failed(media::Result failure) {
        return {LibraryAddOutcome::Result::Failed, std::move(failure), {}};
    }

    bool RoomFor(uint64_t size) const {
        const std::optional<uint64_t> free =
            options_.freeSpace ? options_.freeSpace(mount_) : SystemFreeSpace(mount_);
        if (!free) return true;  // unknown: the copy itself finds out
        std::error_code ec;
        const uint64_t database = fs::file_size(db_->filename, ec);
        return *free >= size + IpodDatabaseReserve(ec ? 0 : database);
    }

    // The track of this episode the database lists, if any.
    Itdb_Track* FindEpisode(const FileFacts& file) const {
        for (GList* t = db_->tracks; t; t = t->next)
            if (IsEpisode(*static_cast<Itdb_Track*>(t->data), file)) return static_cast<Itdb_Track*>(t->data);
        return nullptr;
    }

    // The track of the same title, kind and length the database lists, if any.
    Itdb_Track* FindTrack(const std::string& title, guint32 mediaType, int64_t durationMs) const {
        for (GList* t = db_->tracks; t; t = t->next)
            if (IsSameTrack(*static_cast<Itdb_Track*>(t->data), title, mediaType, durationMs))
                return static_cast<Itdb_Track*>(t->data);
        return nullptr;
    }

    // Puts `replacement` in the place of `track` in every playlist and
    // takes `track` out of the database; its file goes once the database
    // that no longer lists it has been written.
    void Replace(Itdb_Track* track, Itdb_Track* replacement) {
        if (Text file{itdb_filename_on_ipod(track)}) replaced_.push_back(file.get());
        for (GList* p = db_->playlists; p; p = p->next) {
            auto* playlist = static_cast<Itdb_Playlist*>(p->data);
            if (!itdb_playlist_contains_track(playlist, track)) continue;
            while (itdb_playlist_contains_track(playlist, track)) itdb_playlist_remove_track(playlist, track);
            if (!itdb_playlist_contains_track(playlist, replacement)) itdb_playlist_add_track(playlist, replacement, -1);
        }
        itdb_track_remove(track);
    }

    static void Describe(Itdb_Track& track, const MovieFacts& facts, const FileFacts& file) {
        const bool picture = facts.HasPicture();
        const bool episode = file.kind == FileKind::TvShow;
        SetText(track.title, ListTitle(file));
        SetText(track.sort_title, file.sortTitle);
        if (episode) {
            SetText(track.tvshow, file.show);
            SetText(track.album, file.show);
            SetText(track.sort_tvshow, file.sortShow);
            SetText(track.sort_album, file.sortShow);
            SetText(track.tvepisode, file.episodeId);
            track.season_nr = static_cast<guint32>(file.season);
            track.episode_nr = static_cast<guint32>(file.episode);
        }
        track.filetype = g_strdup(picture ? "MPEG-4 video file" : "AAC audio file");
        track.mediatype = MediaTypeOf(facts, file);
        track.movie_flag = picture ? 1 : 0;
        track.tracklen = static_cast<gint32>(std::min<int64_t>(facts.durationMs, INT32_MAX));
        track.bitrate = facts.bitrateKbps;
        if (track.bitrate == 0 && facts.durationMs > 0)
            track.bitrate = static_cast<gint32>(uint64_t{track.size} * 8 / static_cast<uint64_t>(facts.durationMs));
        track.samplerate = static_cast<guint16>(std::clamp(facts.sampleRate, 0, 65535));
        track.time_added = track.time_modified = std::time(nullptr);
    }

    // Removes the files copied in this run that `listing` does not list
    // (none does when it is null).
    void RemoveUnlisted(Itdb_iTunesDB* listing) {
        std::set<std::string> listed;
        if (listing)
            for (GList* t = listing->tracks; t; t = t->next)
                if (const gchar* p = static_cast<Itdb_Track*>(t->data)->ipod_path) listed.insert(p);
        for (const Added& a : added_)
            if (!listed.count(a.ipodPath)) ::unlink(a.file.c_str());
    }

    std::string mount_;
    Database db_;
    IpodOptions options_;
    std::vector<Added> added_;
    std::vector<std::string> replaced_;  // files of tracks that new copies replace
    bool finished_ = false;
};

}  // namespace

bool HoldsIpodDatabase(const std::string& folder) {
    if (folder.empty()) return false;
    Text path(itdb_get_itunesdb_path(Absolute(folder).c_str()));
    std::error_code ec;
    return path && fs::is_regular_file(path.get(), ec);
}

media::Result IpodRefusal(const std::string& folder) {
    IpodLibrary library(folder);
    return library.Connect().result;
}

std::vector<Volume> ListIpods(std::string_view mountInfo, const LabelLookup& labelOf) {
    std::vector<Volume> ipods;
    for (Volume& d : ListDrives(mountInfo, labelOf))
        if (HoldsIpodDatabase(d.path)) ipods.push_back(std::move(d));
    return ipods;
}

uint64_t IpodDatabaseReserve(uint64_t databaseBytes) {
    // The backup, the new database beside the old one, and room for the
    // artwork database and the new entries.
    return 3 * databaseBytes + (uint64_t{4} << 20);
}

IpodLibrary::IpodLibrary(std::string mountFolder, IpodOptions options)
    : mount_(std::move(mountFolder)), options_(std::move(options)) {}

bool IpodLibrary::Available() const { return HoldsIpodDatabase(mount_); }

std::string IpodLibrary::UnavailableReason() const {
    return Available() ? std::string() : NotAnIpodText(mount_);
}

media::ResultOr<std::unique_ptr<MediaLibraryConnection>> IpodLibrary::Connect() {
    auto refuse = [](int error, std::string text) -> media::ResultOr<std::unique_ptr<MediaLibraryConnection>> {
        return {media::Result::Failure(error, std::move(text))};
    };
    if (!Available()) return refuse(ENODEV, NotAnIpodText(mount_));
    const std::string mount = Absolute(mount_);
    Error error;
    Database db(WithError(error, [&](GError** e) { return itdb_parse(mount.c_str(), e); }));
    if (!db) return refuse(EIO, "the iPod's database could not be read (" + MessageOf(error) + ")");
    if (!itdb_playlist_mpl(db.get()) || !db->filename)
        return refuse(EIO, "the iPod's database could not be read (it has no master playlist)");
    return {media::Result::Ok(), std::make_unique<IpodConnection>(mount, std::move(db), options_)};
}

}  // namespace engine
