// Owners of libdvdread's handles.
#pragma once

#include <memory>
#include <string>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

namespace disc {

struct DvdDeleter {
    void operator()(dvd_reader_t* p) const { DVDClose(p); }
};
struct DvdFileDeleter {
    void operator()(dvd_file_t* p) const { DVDCloseFile(p); }
};
struct IfoDeleter {
    void operator()(ifo_handle_t* p) const { ifoClose(p); }
};
using DvdPtr = std::unique_ptr<dvd_reader_t, DvdDeleter>;
using DvdFilePtr = std::unique_ptr<dvd_file_t, DvdFileDeleter>;
using IfoPtr = std::unique_ptr<ifo_handle_t, IfoDeleter>;

// Opens a disc (a folder holding VIDEO_TS, the VIDEO_TS folder, or an
// image) with the library's messages kept off the terminal.
DvdPtr OpenDvd(const std::string& root);

}  // namespace disc
