// Fuzzes opening and decoding an input file: mutated small media files must
// open or be refused, decode or end, and never crash or hang.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "source/media_source.h"

namespace {

// Built once per process from the process id, so several fuzzing processes on one machine each
// write their own input file.
const std::string& InputPath() {
    static const std::string path = "/tmp/pelicast-fuzz-" + std::to_string(::getpid()) + ".bin";
    return path;
}

// The file is closed even when the write came up short. The result is true only when every byte
// was written and the close succeeded.
bool WriteInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Silences the media library's logging for the whole run, so malformed inputs do not print a
// warning on every iteration.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An input that cannot be written to disk is skipped rather than reported.
    if (!WriteInput(data, size)) return 0;
    source::MediaSource media;
    if (media.Open(InputPath()).ok()) {
        std::vector<uint8_t> picture;
        if (media.hasVideo) {
            const source::VideoInfoHeader* v = media.videoType.video();
            // Four bytes a pixel, using the height's absolute value because it may be negative: 64
            // by -48 gives 12288 bytes. Sizes of zero or above 64 MiB leave the buffer empty,
            // which turns the video reads off.
            int64_t bytes = v ? int64_t{v->width} * std::abs(int64_t{v->height}) * 4 : 0;
            if (bytes > 0 && bytes <= (64 << 20)) picture.resize(static_cast<size_t>(bytes));
        }
        std::vector<uint8_t> sound(1 << 20);
        int64_t time = 0;
        bool video = !picture.empty(), audio = media.hasAudio;
        // At most 64 rounds bound the run on inputs that never end. Each stream stops at its first
        // read that returns zero or less.
        for (int i = 0; i < 64 && (video || audio); ++i) {
            if (video)
                video = media.ReadSample(picture.data(), static_cast<int32_t>(picture.size()), &time,
                                         source::StreamKind::Video) > 0;
            if (audio)
                audio = media.ReadSample(sound.data(), static_cast<int32_t>(sound.size()), &time,
                                         source::StreamKind::Audio) > 0;
        }
        media.Stop();
    }
    // Close runs whether or not Open succeeded.
    media.Close();
    return 0;
}
