/*
 * Reads a DVD's tables through libdvdread and builds a DiscTitle for each title table entry:
 * streams, palette, aspect, cells with byte ranges and times, chapters and duration. Each title
 * set's IFO and VOB file are opened once and shared by that set's titles through a map. Each
 * title's open closure captures the root, title set and sector runs, so a DvdTitleStream later
 * reopens the disc on its own.
 */
#include "disc/dvd_titles.h"

#include <dvdread/nav_read.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <map>

#include "disc/dvd_handles.h"
#include "disc/dvd_stream.h"

namespace disc {

namespace {

constexpr size_t kSector = DVD_VIDEO_LB_LEN;
constexpr int64_t kClock = 90000;  // the program stream's clock, per second

// The library's messages: none on the terminal.
void Quiet(void*, dvd_logger_level_t, const char*, va_list) {}

// Two decimal digits per byte: 0x59 gives 59.
int Bcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0f); }

// A table's time in the program stream's clock.
int64_t ClockOf(const dvd_time_t& time) {
    const int64_t seconds = Bcd(time.hour) * 3600 + Bcd(time.minute) * 60 + Bcd(time.second);
    const int frames = Bcd(static_cast<uint8_t>(time.frame_u & 0x3f));
    // The two high bits: 1 for 25 pictures a second, 3 for 29.97.
    const int64_t frameClock = (time.frame_u >> 6) == 1 ? kClock / 25 : 3003;
    return seconds * kClock + frames * frameClock;
}

// Multiplies before dividing to keep precision: 90000 clock ticks give 10,000,000 ticks.
int64_t TicksOf(int64_t clock) { return clock * 10'000'000 / kClock; }

std::string LanguageOf(uint16_t code) {
    // Two letters packed high byte first; anything but two lower-case ASCII letters gives an empty
    // language.
    if (code == 0 || code == 0xffff) return {};
    std::string text{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    for (char c : text)
        if (c < 'a' || c > 'z') return {};
    return text;
}

// The program stream id of the sound stream in `format` on substream `n`.
int32_t SoundStreamId(int format, int n) {
    switch (format) {
        case 2:
        case 3: return 0x1c0 + n;  // MPEG audio
        case 4: return 0xa0 + n;   // linear PCM
        case 6: return 0x88 + n;   // DTS
        default: return 0x80 + n;  // AC-3
    }
}

// A palette entry (0, Y, Cr, Cb in video range, ITU-R BT.601) in RGB.
uint32_t RgbOf(uint32_t yCrCb) {
    const double y = 1.164 * (static_cast<double>((yCrCb >> 16) & 0xff) - 16.0);
    const double cr = static_cast<double>((yCrCb >> 8) & 0xff) - 128.0, cb = static_cast<double>(yCrCb & 0xff) - 128.0;
    // Each channel is rounded and clamped to 0..255, since video-range input can fall outside it.
    auto channel = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return channel(y + 1.596 * cr) << 16 | channel(y - 0.813 * cr - 0.391 * cb) << 8 | channel(y + 2.018 * cb);
}

// The clock of a cell's first picture, from the navigation pack its first
// sector holds; 0 when it cannot be read.
int64_t ClockStartOf(dvd_file_t* vobs, uint32_t sector) {
    unsigned char block[kSector];
    // A missing VOB file or failed read gives 0 rather than failing the title.
    if (vobs == nullptr || DVDReadBlocks(vobs, static_cast<int>(sector), 1, block) != 1) return 0;
    // Pack header, system header, then the PCI packet (00 00 01 BF) at 0x26.
    if (block[0x26] != 0 || block[0x27] != 0 || block[0x28] != 1 || block[0x29] != 0xbf) return 0;
    pci_t pci{};
    navRead_PCI(&pci, block + 0x2d);
    return pci.pci_gi.vobu_s_ptm;
}

struct TitleSet {
    IfoPtr ifo;
    DvdFilePtr vobs;
};

void ReadStreams(const vtsi_mat_t& table, const pgc_t& pgc, media::DiscTitle& title) {
    const video_attr_t& video = table.vts_video_attr;
    const bool wide = video.display_aspect_ratio == 3;
    title.aspectWidth = wide ? 16 : 4;
    title.aspectHeight = wide ? 9 : 3;
    for (int i = 0; i < table.nr_of_vts_audio_streams && i < 8; ++i) {
        // Only streams whose control word has its top bit set are listed; the substream number
        // comes from the control word, not from the index i.
        if ((pgc.audio_control[i] & 0x8000) == 0) continue;
        const audio_attr_t& attr = table.vts_audio_attr[i];
        title.sound.push_back({SoundStreamId(attr.audio_format, (pgc.audio_control[i] >> 8) & 7),
                               attr.lang_type == 1 ? LanguageOf(attr.lang_code) : "", attr.channels + 1});
    }
    for (int i = 0; i < table.nr_of_vts_subp_streams && i < 32; ++i) {
        const uint32_t control = pgc.subp_control[i];
        if ((control & 0x80000000u) == 0) continue;
        // Wide titles take the substream from bits 16..20 of the control word, others from bits
        // 24..28.
        const int n = static_cast<int>((wide ? control >> 16 : control >> 24) & 0x1f);
        const subp_attr_t& attr = table.vts_subp_attr[i];
        title.subtitles.push_back({0x20 + n, attr.type == 1 ? LanguageOf(attr.lang_code) : "", 0});
    }
    for (uint32_t entry : pgc.palette) title.palette.push_back(RgbOf(entry));
}

}  // namespace

DvdPtr OpenDvd(const std::string& root) {
    static const dvd_logger_cb quiet{&Quiet};
    return DvdPtr(DVDOpen2(nullptr, &quiet, root.c_str()));
}

bool HoldsScrambledPacket(const unsigned char* sectors, size_t count) {
    for (size_t s = 0; s < count; ++s) {
        const unsigned char* p = sectors + s * kSector;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xba) continue;
        // The pack header is 14 bytes plus the stuffing length in the low 3 bits of byte 13; each
        // packet after it is then skipped by its 6-byte header and length.
        size_t at = 14 + (p[13] & 7);  // an MPEG-2 pack header and its stuffing
        while (at + 7 <= kSector && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1) {
            const unsigned id = p[at + 3];
            const size_t length = static_cast<size_t>(p[at + 4]) << 8 | p[at + 5];
            const bool media = id == 0xbd || (id >= 0xc0 && id <= 0xef);
            // '10' then the two scrambling bits.
            if (media && (p[at + 6] & 0xc0) == 0x80 && (p[at + 6] & 0x30) != 0) return true;
            at += 6 + length;
        }
    }
    return false;
}

std::string DvdVolumeLabel(const std::string& root) {
    DvdPtr dvd = OpenDvd(root);
    if (!dvd) return {};
    // 33 bytes hold a 32-character label and its terminator; UDF is tried first, ISO 9660 if it
    // fails, and trailing pad spaces are trimmed.
    char label[33] = {};
    if (DVDUDFVolumeInfo(dvd.get(), label, sizeof label, nullptr, 0) != 0 &&
        DVDISOVolumeInfo(dvd.get(), label, sizeof label, nullptr, 0) != 0)
        return {};
    std::string text(label);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

media::ResultOr<std::vector<media::DiscTitle>> ReadDvdTitles(const std::string& root) {
    const media::Result unreadable = media::Result::Failure(EIO, "the disc's title information cannot be read");
    DvdPtr dvd = OpenDvd(root);
    if (!dvd) return {media::Result::Failure(EIO, "the disc cannot be read")};
    // ifoOpen reads the .BUP copy of a table it finds damaged.
    IfoPtr manager(ifoOpen(dvd.get(), 0));
    if (!manager || manager->tt_srpt == nullptr) return {unreadable};
    // Keyed by title set number, so titles of one set reuse its opened IFO and VOB file.
    std::map<int, TitleSet> sets;
    std::vector<media::DiscTitle> titles;
    const tt_srpt_t& table = *manager->tt_srpt;
    for (int t = 0; t < table.nr_of_srpts; ++t) {
        const title_info_t& info = table.title[t];
        TitleSet& set = sets[info.title_set_nr];
        if (!set.ifo) {
            set.ifo.reset(ifoOpen(dvd.get(), info.title_set_nr));
            if (!set.ifo) return {unreadable};
            // A VOB file that fails to open is no error here; ClockStartOf then gives 0 for that
            // set's cells.
            set.vobs.reset(DVDOpenFile(dvd.get(), info.title_set_nr, DVD_READ_TITLE_VOBS));
        }
        const ifo_handle_t& ifo = *set.ifo;
        if (ifo.vts_ptt_srpt == nullptr || ifo.vts_pgcit == nullptr || ifo.vtsi_mat == nullptr ||
            info.vts_ttn < 1 || info.vts_ttn > ifo.vts_ptt_srpt->nr_of_srpts)
            return {unreadable};
        const ttu_t& parts = ifo.vts_ptt_srpt->title[info.vts_ttn - 1];
        // A title without parts or playable cells is skipped, while a malformed index fails the
        // whole read.
        if (parts.nr_of_ptts < 1) continue;
        const int pgcn = parts.ptt[0].pgcn;
        if (pgcn < 1 || pgcn > ifo.vts_pgcit->nr_of_pgci_srp) return {unreadable};
        const pgc_t* pgc = ifo.vts_pgcit->pgci_srp[pgcn - 1].pgc;
        if (pgc == nullptr || pgc->cell_playback == nullptr || pgc->nr_of_cells == 0) continue;

        media::DiscTitle title;
        title.number = t + 1;
        // Pairs title set and program chain, e.g. set 2 chain 3 gives 0x20003, so titles replaying
        // one chain can be spotted.
        title.chain = int64_t{info.title_set_nr} << 16 | pgcn;
        ReadStreams(*ifo.vtsi_mat, *pgc, title);
        // The cells from the first program on, angle 1 only.
        const int firstCell = pgc->program_map != nullptr ? pgc->program_map[0] : 1;
        std::vector<SectorRun> runs;
        std::vector<int64_t> cellStart(pgc->nr_of_cells + 1, 0);  // title time at each cell, by cell number
        int64_t at = 0, bytes = 0;
        // cellStart is recorded even for skipped angle cells, so a chapter pointing at one gets
        // the time where it would start; bytes and time advance only for cells kept.
        for (int c = std::max(firstCell, 1); c <= pgc->nr_of_cells; ++c) {
            const cell_playback_t& cell = pgc->cell_playback[c - 1];
            cellStart[c] = at;
            if (cell.block_type == BLOCK_TYPE_ANGLE_BLOCK && cell.block_mode != BLOCK_MODE_FIRST_CELL) continue;
            if (cell.last_sector < cell.first_sector) continue;
            const int64_t length = int64_t{cell.last_sector} - cell.first_sector + 1;
            // The cell's byte range in the title stream, its first picture's clock from the
            // navigation pack, and the title time so far.
            title.cells.push_back({bytes, bytes + length * static_cast<int64_t>(kSector),
                                   ClockStartOf(set.vobs.get(), cell.first_sector), at});
            runs.push_back({cell.first_sector, cell.last_sector});
            bytes += length * static_cast<int64_t>(kSector);
            at += ClockOf(cell.playback_time);
        }
        title.duration = TicksOf(at);
        for (int p = 0; p < parts.nr_of_ptts; ++p) {
            const ptt_info_t& part = parts.ptt[p];
            // Chapters come only from parts of this same program chain with a valid program
            // number, each timed at its program's first cell.
            if (part.pgcn != pgcn || part.pgn < 1 || part.pgn > pgc->nr_of_programs || pgc->program_map == nullptr)
                continue;
            const int cell = pgc->program_map[part.pgn - 1];
            if (cell >= 1 && cell <= pgc->nr_of_cells) title.chapters.push_back(TicksOf(cellStart[cell]));
        }
        const int titleSet = info.title_set_nr;
        // Captured by value so the closure outlives this function's handles and reopens the disc
        // itself.
        title.open = [root, titleSet, runs]() { return DvdTitleStream::Open(root, titleSet, runs); };
        titles.push_back(std::move(title));
    }
    return {media::Result::Ok(), std::move(titles)};
}

}  // namespace disc
