// Small DVDs made at test time with the ffmpeg tool, spumux, dvdauthor and
// genisoimage: folders holding VIDEO_TS, their images, and copies that
// cannot be read as they are.
#pragma once

#include <filesystem>

namespace testing_support {

// The movie disc's first title: two separately made VOBs, each a cell
// whose clock starts again, 352x288 grey pictures at 25 a second, two
// sound tracks (English: a 1 kHz beep, Japanese: a 3 kHz beep) silent but
// for the beep that comes with a white flash in the second cell, a red box
// shown by the subtitle stream (its colour only in the title's palette), and
// three chapters; its second title a short extra.
inline constexpr double kMovieSeconds = 8.0;
inline constexpr double kMovieFlashAt = 6.0;         // into the title: 2 s into the second cell
inline constexpr double kMovieFlashSeconds = 0.2;
inline constexpr double kMovieBoxFrom = 1.0, kMovieBoxTo = 2.0;  // the subtitle, into the title
inline constexpr int kBoxX = 100, kBoxY = 200, kBoxWidth = 150, kBoxHeight = 40;  // in the 352x288 picture
inline constexpr double kExtraSeconds = 2.0;
inline constexpr double kEpisodeSeconds = 10.0;

struct DvdDiscs {
    std::filesystem::path movie;        // "MOVIE_NAME", holding VIDEO_TS
    std::filesystem::path movieImage;   // movie.iso, volume label MOVIE_NAME, its time the folder's
    std::filesystem::path series;       // "Harbour.Lights.S02.Disc1": three 10 s titles and a 2 s extra
    std::filesystem::path seriesImage;  // harbour.iso, volume label HARBOUR_LIGHTS
    std::filesystem::path damaged;      // the movie with its IFO files damaged (the BUP copies whole)
    std::filesystem::path unreadable;   // the movie with IFO and BUP files damaged
    std::filesystem::path encrypted;    // the movie with its title's packets marked scrambled
};

// Made on first use (a few seconds), kept until the program ends. Fails
// the current test when a tool is missing.
const DvdDiscs& Dvds();

}  // namespace testing_support
