/*
 * Builds the DVD fixtures once per test program. The ffmpeg tool makes the MPEG files, spumux adds
 * a subtitle stream to the first cell, dvdauthor writes the VIDEO_TS folders from generated XML,
 * and genisoimage makes the images. The damaged variants are recursive copies of the movie folder
 * with files overwritten or packets flagged. Each tool runs through Run, so a failing tool fails
 * the current test without stopping the rest.
 */
#include "tests/support/dvd_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

constexpr size_t kSector = 2048;

// std::to_string writes six decimals, so 6.2 becomes "6.200000".
std::string Seconds(double s) { return std::to_string(s); }

// A VOB for dvdauthor: grey pictures with a white flash and a beep at
// `flashAt` (none when past the end), two sound tracks.
void MakeVob(const fs::path& out, double seconds, double flashAt) {
    // between(t,a,b) is true only inside the window. With flashAt at 99, the window lies past the
    // end of every VOB made here, so nothing flashes.
    const std::string flash = "between(t," + Seconds(flashAt) + "," + Seconds(flashAt + kMovieFlashSeconds) + ")";
    // Each tone is muted by volume=0 everywhere but the flash window, so the beep sounds only with
    // the flash.
    auto beep = [&](int frequency) {
        return "sine=f=" + std::to_string(frequency) + ":sample_rate=48000:duration=" + Seconds(seconds) +
               ",volume=0:enable='not(" + flash + ")'";
    };
    MakeMedia({"-f", "lavfi", "-i",
               "color=c=gray:size=352x288:rate=25:duration=" + Seconds(seconds) + ",drawbox=c=white:t=fill:enable='" +
                   flash + "'",
               "-f", "lavfi", "-i", beep(1000), "-f", "lavfi", "-i", beep(3000), "-map", "0", "-map", "1", "-map", "2",
               "-target", "pal-dvd", "-s", "352x288", "-b:v", "1M", "-b:a", "96k", "-ac", "2", "-aspect", "16:9"},
              out);
}

void Run(const std::vector<std::string>& argv) {
    std::string text;
    const int status = RunProgram(argv, &text);
    // EXPECT_EQ records a failure and carries on, so later steps still run with whatever the tool
    // left behind.
    EXPECT_EQ(status, 0) << argv.front() << " failed:\n" << text;
}

void Author(const fs::path& folder, const fs::path& xml) {
    Run({"env", "VIDEO_FORMAT=PAL", "dvdauthor", "-o", folder.string(), "-x", xml.string()});
}

void Spoil(const fs::path& file) {
    // Opened for reading and writing, so the file is not truncated: only its first 64 bytes become
    // zero, and the rest stays.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(64, '\0');
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

// Marks every sound and picture packet of a VOB scrambled, as an encrypted
// disc read without its keys has them.
void Scramble(const fs::path& vob) {
    std::string bytes = ReadFile(vob);
    // Walks whole 2048-byte sectors; a short tail is left as it is.
    for (size_t s = 0; s + kSector <= bytes.size(); s += kSector) {
        auto* p = reinterpret_cast<unsigned char*>(bytes.data() + s);
        // Only sectors that begin with an MPEG pack header are looked at. The low three bits of
        // byte 13 give the header's stuffing length, which places the first packet.
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xba) continue;
        size_t at = 14 + (p[13] & 7);
        while (at + 7 <= kSector && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1) {
            const unsigned id = p[at + 3];
            // Private stream 1 and the audio and video ids whose header carries the MPEG-2 marker
            // bits get a scrambling-control bit set. The packet length in bytes 4 and 5 then steps
            // to the next packet.
            if ((id == 0xbd || (id >= 0xc0 && id <= 0xef)) && (p[at + 6] & 0xc0) == 0x80) p[at + 6] |= 0x10;
            at += 6 + (static_cast<size_t>(p[at + 4]) << 8 | p[at + 5]);
        }
    }
    WriteFile(vob, bytes);
}

DvdDiscs Make(const fs::path& dir) {
    DvdDiscs d;
    // The movie: a subtitle (a red box) in the first cell's VOB.
    MakeMedia({"-f", "lavfi", "-i",
               "color=c=red:size=" + std::to_string(kBoxWidth) + "x" + std::to_string(kBoxHeight) +
                   ":duration=1,format=rgba,pad=352:288:" + std::to_string(kBoxX) + ":" + std::to_string(kBoxY) +
                   ":color=black@0",
               "-frames:v", "1", "-pix_fmt", "rgba"},
              dir / "box.png");
    MakeVob(dir / "a.mpg", 4, 99);
    // b.mpg is the second cell and starts 4 s into the title, so its flash at 2 s lands at
    // kMovieFlashAt.
    MakeVob(dir / "b.mpg", 4, kMovieFlashAt - 4);
    MakeVob(dir / "extra.mpg", kExtraSeconds, 99);
    // Builds times such as 00:00:01.00 from the whole seconds of kMovieBoxFrom and kMovieBoxTo,
    // which holds only while both are below 10.
    WriteFile(dir / "spu.xml", "<subpictures><stream><spu start=\"00:00:0" + std::to_string(int(kMovieBoxFrom)) +
                                   ".00\" end=\"00:00:0" + std::to_string(int(kMovieBoxTo)) + ".00\" image=\"" +
                                   (dir / "box.png").string() + "\"/></stream></subpictures>\n");
    // Runs through the shell for its redirections. spumux reads a.mpg and writes as.mpg with
    // subtitle stream 0 added, and its messages are dropped.
    Run({"sh", "-c", "VIDEO_FORMAT=PAL spumux -s 0 '" + (dir / "spu.xml").string() + "' < '" + (dir / "a.mpg").string() + "' > '" +
                         (dir / "as.mpg").string() + "' 2>/dev/null"});
    // The subpictures' colours: 0 clear black, every other red.
    std::string palette = "000000\n";
    for (int i = 1; i < 16; ++i) palette += "ff0000\n";
    WriteFile(dir / "palette.rgb", palette);
    const std::string streams =
        "<video format=\"pal\" aspect=\"16:9\"/><audio lang=\"en\"/><audio lang=\"ja\"/><subpicture lang=\"en\"/>";
    // Chapters 0,2 on the first VOB and 0 on the second give the title three chapters, at 0, 2 and
    // 4 s.
    WriteFile(dir / "movie.xml",
              "<dvdauthor><vmgm/><titleset><titles>" + streams + "<pgc palette=\"" + (dir / "palette.rgb").string() +
                  "\"><vob file=\"" + (dir / "as.mpg").string() + "\" chapters=\"0,2\"/><vob file=\"" +
                  (dir / "b.mpg").string() + "\" chapters=\"0\"/></pgc><pgc><vob file=\"" +
                  (dir / "extra.mpg").string() + "\"/></pgc></titles></titleset></dvdauthor>\n");
    d.movie = dir / "MOVIE_NAME";
    Author(d.movie, dir / "movie.xml");

    // The series: three episodes and an extra.
    MakeVob(dir / "episode.mpg", kEpisodeSeconds, 99);
    std::string pgcs;
    for (int i = 0; i < 3; ++i) pgcs += "<pgc><vob file=\"" + (dir / "episode.mpg").string() + "\"/></pgc>";
    pgcs += "<pgc><vob file=\"" + (dir / "extra.mpg").string() + "\"/></pgc>";
    WriteFile(dir / "series.xml",
              "<dvdauthor><vmgm/><titleset><titles>" + streams + pgcs + "</titles></titleset></dvdauthor>\n");
    d.series = dir / "Harbour.Lights.S02.Disc1";
    Author(d.series, dir / "series.xml");

    d.movieImage = dir / "movie.iso";
    Run({"genisoimage", "-quiet", "-dvd-video", "-V", "MOVIE_NAME", "-o", d.movieImage.string(), d.movie.string()});
    // Gives the image the folder's modification time.
    Run({"touch", "-r", d.movie.string(), d.movieImage.string()});
    d.seriesImage = dir / "harbour.iso";
    Run({"genisoimage", "-quiet", "-dvd-video", "-V", "HARBOUR_LIGHTS", "-o", d.seriesImage.string(),
         d.series.string()});

    auto copy = [&](const std::string& name) {
        const fs::path to = dir / name;
        fs::copy(d.movie, to, fs::copy_options::recursive);
        return to;
    };
    d.damaged = copy("Damaged");
    Spoil(d.damaged / "VIDEO_TS" / "VIDEO_TS.IFO");
    Spoil(d.damaged / "VIDEO_TS" / "VTS_01_0.IFO");
    d.unreadable = copy("Unreadable");
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP"})
        Spoil(d.unreadable / "VIDEO_TS" / name);
    d.encrypted = copy("Encrypted");
    Scramble(d.encrypted / "VIDEO_TS" / "VTS_01_1.VOB");
    return d;
}

}  // namespace

const DvdDiscs& Dvds() {
    // These are function-local statics: the discs are made once, on the first call, and the folder
    // lives until the program ends. Later calls return the same paths.
    static const TempDir folder;
    static const DvdDiscs discs = Make(folder.path());
    return discs;
}

}  // namespace testing_support
