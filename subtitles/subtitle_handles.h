// Owners of the library handles the subtitles work with: libass's library,
// renderer and track, FFmpeg's codec parameters and decoded subtitles. Each
// is freed by the library call that belongs to it when its owner goes.
#pragma once

#include <memory>

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
}

namespace subtitles {

struct AssLibraryDeleter {
    void operator()(ASS_Library* p) const { ass_library_done(p); }
};
struct AssRendererDeleter {
    void operator()(ASS_Renderer* p) const { ass_renderer_done(p); }
};
struct AssTrackDeleter {
    void operator()(ASS_Track* p) const { ass_free_track(p); }
};
struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

using AssLibraryPtr = std::unique_ptr<ASS_Library, AssLibraryDeleter>;
using AssRendererPtr = std::unique_ptr<ASS_Renderer, AssRendererDeleter>;
using AssTrackPtr = std::unique_ptr<ASS_Track, AssTrackDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;

// One decoded subtitle: its rectangles are freed with it.
class DecodedSubtitle {
public:
    DecodedSubtitle() = default;
    ~DecodedSubtitle() { Reset(); }
    DecodedSubtitle(const DecodedSubtitle&) = delete;
    DecodedSubtitle& operator=(const DecodedSubtitle&) = delete;
    DecodedSubtitle(DecodedSubtitle&& other) noexcept : subtitle_(other.subtitle_), held_(other.held_) {
        other.held_ = false;
    }
    DecodedSubtitle& operator=(DecodedSubtitle&& other) noexcept {
        if (this != &other) {
            Reset();
            subtitle_ = other.subtitle_;
            held_ = other.held_;
            other.held_ = false;
        }
        return *this;
    }

    // Where the decoder writes; Hold() once it has written something.
    AVSubtitle* Target() {
        Reset();
        return &subtitle_;
    }
    void Hold() { held_ = true; }
    const AVSubtitle& get() const { return subtitle_; }

private:
    void Reset() {
        if (held_) avsubtitle_free(&subtitle_);
        held_ = false;
        subtitle_ = {};
    }

    AVSubtitle subtitle_{};
    bool held_ = false;
};

}  // namespace subtitles
