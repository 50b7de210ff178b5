// What a movie says about itself, written into the movie box after its
// tracks: in the iPod layout as the metadata items that the iPod and media
// libraries list ("udta"/"meta"/"ilst"), in the PSP layout as the title
// box that the PSP's video menu shows ("uuid" of type "USMT" holding
// "MTDT"). Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mp4 {

// The most characters of the title the PSP's box is given: what its menu
// shows in one line.
inline constexpr size_t kPspTitleCharacters = 64;

enum class MovieKind : uint8_t { Movie = 9, TvShow = 10 };  // the "stik" values

struct MovieTags {
    std::string title;
    std::string program;  // the program that encoded the movie, with its version
    // iPod layout.
    MovieKind kind = MovieKind::Movie;
    std::string show;     // the rest for a TV show only
    int32_t season = 0;
    int32_t episode = 0;
    std::string episodeId;
    std::string sortTitle;  // empty: none written
    std::string sortShow;
    std::vector<uint8_t> cover;  // JPEG; empty: none
    // PSP layout.
    std::string date;  // the movie's date, "YYYY/MM/DD HH:MM:SS"
};

}  // namespace mp4
