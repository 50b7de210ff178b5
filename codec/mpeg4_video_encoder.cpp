#include "codec/mpeg4_video_encoder.h"

#include <xvid.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/cpu.h>
}

#include "codec/stats_file.h"

namespace codec {
namespace {

// Picture coding and motion search options by quality, "None" to "Ultra High".
constexpr std::array<int, 7> kVopFlags = {
    0,
    0,
    XVID_VOP_HALFPEL,
    XVID_VOP_HALFPEL | XVID_VOP_INTER4V,
    XVID_VOP_HALFPEL | XVID_VOP_INTER4V,
    XVID_VOP_HALFPEL | XVID_VOP_INTER4V | XVID_VOP_TRELLISQUANT,
    XVID_VOP_HALFPEL | XVID_VOP_INTER4V | XVID_VOP_TRELLISQUANT | XVID_VOP_HQACPRED,
};
constexpr int kMotion1 = XVID_ME_ADVANCEDDIAMOND16;
constexpr int kMotion2 = kMotion1 | XVID_ME_HALFPELREFINE16;
constexpr int kMotion3 = kMotion2 | XVID_ME_ADVANCEDDIAMOND8 | XVID_ME_HALFPELREFINE8;
constexpr int kMotion4 = kMotion3 | XVID_ME_CHROMA_PVOP | XVID_ME_CHROMA_BVOP;
constexpr int kMotion6 = kMotion4 | XVID_ME_EXTSEARCH16 | XVID_ME_EXTSEARCH8;
constexpr std::array<int, 7> kMotionFlags = {0, kMotion1, kMotion2, kMotion3, kMotion4, kMotion4,
                                             kMotion6};
static_assert(kVopFlags == std::array<int, 7>{0, 0, 0x2, 0x6, 0x6, 0xE, 0x8E});
static_assert(kMotionFlags == std::array<int, 7>{0, 0x1, 0x11, 0x53, 0x3053, 0x3053, 0x3C53});

// Largest frame the library can write: every coefficient of every block
// escape-coded (30 bits, 64 per block, 6 blocks per macroblock) plus the
// stream headers.
size_t LargestFrame(int32_t width, int32_t height) {
    const size_t macroblocks =
        static_cast<size_t>((width + 15) / 16) * static_cast<size_t>((height + 15) / 16);
    return macroblocks * 1536 + 4096;
}

// The library's worker threads share the motion search of each picture;
// 0 keeps it all on the calling thread. Automatic: one per processor, but
// none on two processors or fewer, which decoding and scaling already keep
// busy (measured there: 11 to 17 % slower with two worker threads).
int XvidThreads(int32_t encoderThreads) {
    if (encoderThreads > 0) return encoderThreads > 1 ? encoderThreads : 0;
    const int processors = av_cpu_count();
    return processors > 2 ? processors : 0;
}

// The library's global initialisation, run by the first encoder of the
// process; true once it has succeeded.
bool LibraryReady() {
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        xvid_gbl_init_t init{};
        init.version = XVID_VERSION;
        init.cpu_flags = 0;  // the library detects the processor's features
        result = xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    });
    return result >= 0;
}

}  // namespace

std::vector<uint8_t> FindMpeg4DecoderConfig(const uint8_t* frame, size_t bytes) {
    static constexpr uint8_t kLayer[] = {0x00, 0x00, 0x01, 0x20};
    static constexpr uint8_t kPicture[] = {0x00, 0x00, 0x01, 0xB6};
    const uint8_t* end = frame + bytes;
    const uint8_t* layer = std::search(frame, end, std::begin(kLayer), std::end(kLayer));
    if (layer == end) return {};
    const uint8_t* picture = std::search(layer, end, std::begin(kPicture), std::end(kPicture));
    if (picture == end) return {};
    return {layer, picture};
}

void Mpeg4VideoEncoder::HandleDeleter::operator()(void* handle) const {
    xvid_encore(handle, XVID_ENC_DESTROY, nullptr, nullptr);
}

Mpeg4VideoEncoder::Mpeg4VideoEncoder() = default;

Mpeg4VideoEncoder::~Mpeg4VideoEncoder() { Close(); }


void Mpeg4VideoEncoder::Close() {
    handle_.reset();
    decoderConfig_ = {};
    frameBuffer_ = {};
    statsFile_.clear();
}

media::Result Mpeg4VideoEncoder::Open(settings::VideoJobParams params) {
    Close();
    if (!LibraryReady()) return media::Result::Failure(EINVAL, "the MPEG-4 library cannot be set up");
    if (params.width <= 0 || params.height <= 0 || params.width > 8192 || params.height > 8192 ||
        params.frameRateNum <= 0 || params.frameRateDen <= 0 || params.bitrateKbps < 0 ||
        params.inputFormat < media::PictureLayout::Yv12 || params.inputFormat > media::PictureLayout::Rgb24)
        return media::Result::Failure(EINVAL, "settings out of the encoder's range");
    statsFile_ = params.statsFile;
    // The library turns a rate-control plug-in that cannot open its file off
    // without a word and then encodes at a fixed quantiser; refuse instead.
    if (media::Result usable = StatsFileUsable(statsFile_, params.passMode); !usable.ok()) return usable;

    xvid_plugin_single_t single{};
    xvid_plugin_2pass1_t firstPass{};
    xvid_plugin_2pass2_t secondPass{};
    xvid_enc_plugin_t plugin{};
    const int bitrate = params.bitrateKbps * 1000;
    if (params.passMode == 0) {
        single.version = XVID_VERSION;
        single.bitrate = bitrate;
        plugin = {xvid_plugin_single, &single};
    } else if (params.passMode == 1) {
        firstPass.version = XVID_VERSION;
        firstPass.filename = statsFile_.data();
        plugin = {xvid_plugin_2pass1, &firstPass};
    } else {
        secondPass.version = XVID_VERSION;
        secondPass.bitrate = bitrate;
        secondPass.filename = statsFile_.data();
        plugin = {xvid_plugin_2pass2, &secondPass};
    }

    xvid_enc_create_t create{};
    create.version = XVID_VERSION;
    create.profile = XVID_PROFILE_S_L3;
    create.width = params.width;
    create.height = params.height;
    create.num_zones = 0;
    create.zones = nullptr;
    create.num_plugins = 1;
    create.plugins = &plugin;
    create.num_threads = XvidThreads(params.encoderThreads);
    create.max_bframes = 0;
    create.global = 0;
    create.fincr = params.frameRateDen;
    create.fbase = params.frameRateNum;
    create.max_key_interval = params.frameRateNum * 10 / params.frameRateDen;
    create.frame_drop_ratio = 0;
    create.bquant_ratio = 150;
    create.bquant_offset = 100;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0 || create.handle == nullptr)
        return media::Result::Failure(EINVAL, "the MPEG-4 library refuses these settings");
    handle_.reset(create.handle);

    quality_ = std::clamp(params.quality, 0, 6);
    width_ = params.width;
    height_ = params.height;
    inputFormat_ = params.inputFormat;
    frameBuffer_.assign(LargestFrame(width_, height_), 0);
    return media::Result::Ok();
}

int32_t Mpeg4VideoEncoder::Encode(const uint8_t* input, size_t inputBytes, uint8_t* output,
                                  size_t outputCapacity, bool* keyFrame) {
    if (keyFrame) *keyFrame = false;
    if (!handle_ || output == nullptr) return -1;
    // Without B-frames every frame comes out with its own picture: nothing
    // is held back.
    if (input == nullptr) return 0;
    if (inputBytes < static_cast<size_t>(media::PictureBytes(inputFormat_, width_, height_))) return -1;

    xvid_enc_frame_t frame{};
    frame.version = XVID_VERSION;
    frame.vol_flags = 0;
    frame.quant_intra_matrix = nullptr;
    frame.quant_inter_matrix = nullptr;
    frame.vop_flags = kVopFlags[static_cast<size_t>(quality_)];
    frame.motion = kMotionFlags[static_cast<size_t>(quality_)];
    switch (inputFormat_) {
        case media::PictureLayout::Yv12: frame.input.csp = XVID_CSP_YV12; break;
        case media::PictureLayout::Yuy2: frame.input.csp = XVID_CSP_YUY2; break;
        case media::PictureLayout::Rgb32: frame.input.csp = XVID_CSP_BGRA; break;
        default: frame.input.csp = XVID_CSP_BGR; break;
    }
    // The library only reads the picture.
    frame.input.plane[0] = const_cast<uint8_t*>(input);
    frame.input.stride[0] = static_cast<int>(media::RowBytes(inputFormat_, width_));
    frame.type = XVID_TYPE_AUTO;
    frame.quant = 0;
    frame.bitstream = frameBuffer_.data();
    frame.length = static_cast<int>(frameBuffer_.size());

    const int bytes = xvid_encore(handle_.get(), XVID_ENC_ENCODE, &frame, nullptr);
    if (bytes < 0) return -1;
    if (bytes == 0) return 0;
    const size_t size = static_cast<size_t>(bytes);
    if (decoderConfig_.empty()) decoderConfig_ = FindMpeg4DecoderConfig(frameBuffer_.data(), size);
    // A frame larger than the caller's buffer is dropped whole.
    if (size > outputCapacity) return -1;
    std::memcpy(output, frameBuffer_.data(), size);
    if (keyFrame) *keyFrame = (frame.out_flags & XVID_KEYFRAME) != 0;
    return bytes;
}

int32_t Mpeg4VideoEncoder::GetDecoderConfig(const uint8_t** config) {
    if (config == nullptr) return 0;
    *config = decoderConfig_.empty() ? nullptr : decoderConfig_.data();
    return static_cast<int32_t>(decoderConfig_.size());
}

}  // namespace codec
