#include "source/picture_probe.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "media/av_handles.h"
#include "media/input_context.h"
#include "source/black_borders.h"
#include "source/input_file.h"
#include "source/picture_filter.h"

namespace source {

namespace {

// The field detector. A picture counts as interlaced only when one field
// order explains it half again as well as the other: at the detector's own
// threshold (1.04) sharp, moving progressive pictures pass for interlaced
// ones, while interlaced pictures in motion clear 1.5 by far.
constexpr const char* kFieldDetector = "idet=intl_thres=1.5";

// Verdicts of the field detector (top first, bottom first or progressive)
// after which the places left give border samples only: their keyframe.
constexpr int32_t kEnoughVerdicts = 24;
// Places at most that give a run of pictures for the fields; fewer when
// this many verdicts came and all say the same (a clean progressive or
// interlaced file: more runs would cost decoding and change nothing).
constexpr int32_t kFieldRunPlaces = 4;
constexpr int32_t kClearVerdicts = 12;

bool Clear(const FieldCounts& c) {
    const int32_t all = c.topFirst + c.bottomFirst + c.progressive;
    return all >= kClearVerdicts && (c.topFirst == all || c.bottomFirst == all || c.progressive == all);
}

// Packets read at most for a place's keyframe and for one run: a place
// whose seek lands far before it (or not at all), or a file without
// keyframes, must not make the probe read the whole file.
constexpr int32_t kMostPacketsPerRun = 1200;

bool PictureStream(const AVStream& stream) {
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 && stream.codecpar->width > 0 &&
           stream.codecpar->height > 0;
}

FieldParity StatedOrder(AVFieldOrder order) {
    switch (order) {
        case AV_FIELD_TT:
        case AV_FIELD_TB: return FieldParity::TopFirst;
        case AV_FIELD_BB:
        case AV_FIELD_BT: return FieldParity::BottomFirst;
        default: return FieldParity::Auto;
    }
}

// A luma plane kept from a decoded picture.
struct LumaSample {
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;
    LumaPlane plane() const { return {bytes.data(), width, width, height}; }
};

class Probe {
public:
    // Opens the input and the decoder of its picture stream.
    bool Open(const std::string& path, std::shared_ptr<const media::DiscTitle> title);
    PictureFindings Run(ProbeRequest what);
    media::PictureSize size() const { return {stream_->codecpar->width, stream_->codecpar->height}; }

private:
    // Reads from `position` (AV_TIME_BASE units) on; false when the input
    // cannot seek there.
    bool SeekTo(int64_t position);
    // The input's start time (AV_TIME_BASE units).
    int64_t StartTime() const { return input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0; }
    // Reads on to the next packet of the picture stream that starts a
    // keyframe, into packet_; false when none comes within the bound or
    // before the end. A seek in a file without an index (MPEG-TS) lands
    // anywhere in a group of pictures, whose pictures cannot be decoded
    // without the keyframe before them.
    bool FindKeyframe();
    // Whether the keyframe in packet_ was looked at from another place.
    bool SeenBefore();
    // The keyframe in packet_ decoded on its own.
    bool DecodeKeyframe(AVFrame* frame);
    // The next decoded picture after the keyframe; false at the end or
    // when the run's packets are spent.
    bool NextPicture(AVFrame* frame);
    // A run of up to `length` pictures from the keyframe in packet_ on: its
    // first and last are border samples (when `borders`), every one counted
    // for the fields. Returns how many.
    int32_t TakeRun(AVFrame& frame, int32_t length, bool borders, PictureFindings& found,
                    std::vector<LumaSample>& samples);
    void KeepSample(const AVFrame& frame, const PictureFindings& found, std::vector<LumaSample>& samples);
    void CountMarks(const AVFrame& frame, FieldCounts& counts) const;
    static void CountVerdicts(const AVFrame& frame, FieldCounts& counts);
    bool KeepLuma(const AVFrame& frame, LumaSample& sample);
    // The decoder ready for pictures from another keyframe.
    void Restart();

    media::InputContext input_;
    media::CodecContextPtr decoder_;
    const AVStream* stream_ = nullptr;
    media::PacketPtr packet_{av_packet_alloc()};
    media::SwsPtr gray_;
    bool drained_ = false;  // the decoder was given the end
    bool ended_ = false;    // the input has no packets left
    int32_t packetsLeft_ = 0;
    std::vector<int64_t> keyframes_;  // where the keyframes looked at start
    int64_t detectorTime_ = 0;        // of the next picture for the field detector
};

bool Probe::Open(const std::string& path, std::shared_ptr<const media::DiscTitle> title) {
    if ((!title && !InputFileRefusal(path).ok()) || !packet_) return false;
    if (input_.Open(path, std::move(title)) < 0) return false;
    if (avformat_find_stream_info(input_.get(), nullptr) < 0) return false;
    input_.ApplyTitleFacts();
    for (unsigned i = 0; i < input_->nb_streams && !decoder_; ++i) {
        AVStream& stream = *input_->streams[i];
        stream.discard = AVDISCARD_ALL;
        if (!PictureStream(stream)) continue;
        const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
        if (codec == nullptr) continue;
        media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) continue;
        decoder->pkt_timebase = stream.time_base;
        // Threads on slices only: frame threads would hold back pictures
        // that each seek throws away.
        decoder->thread_type = FF_THREAD_SLICE;
        decoder->thread_count = 0;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0) continue;
        stream.discard = AVDISCARD_DEFAULT;
        decoder_ = std::move(decoder);
        stream_ = &stream;
    }
    for (unsigned i = 0; stream_ != nullptr && i < input_->nb_streams; ++i)
        if (input_->streams[i] != stream_) input_->streams[i]->discard = AVDISCARD_ALL;
    return decoder_ != nullptr;
}

void Probe::Restart() {
    avcodec_flush_buffers(decoder_.get());
    drained_ = false;
}

bool Probe::SeekTo(int64_t position) {
    // A title's clock starts again at its cells: it is found by its bytes.
    const int sought = input_.title() != nullptr
                           ? input_.SeekTitleTo(av_rescale_q(position - StartTime(), AV_TIME_BASE_Q, media::kTickBase))
                           : avformat_seek_file(input_.get(), -1, INT64_MIN, position, position, 0);
    if (sought < 0) return false;
    ended_ = false;
    Restart();
    return true;
}

bool Probe::FindKeyframe() {
    for (int32_t left = kMostPacketsPerRun; left > 0 && !ended_; --left) {
        av_packet_unref(packet_.get());
        if (av_read_frame(input_.get(), packet_.get()) < 0) {
            ended_ = true;
            break;
        }
        if (packet_->stream_index == stream_->index && (packet_->flags & AV_PKT_FLAG_KEY) != 0 &&
            (packet_->flags & AV_PKT_FLAG_CORRUPT) == 0)
            return true;
    }
    av_packet_unref(packet_.get());
    return false;
}

bool Probe::SeenBefore() {
    const int64_t where = packet_->pos >= 0 ? packet_->pos : packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
    if (where == AV_NOPTS_VALUE) return false;
    if (std::find(keyframes_.begin(), keyframes_.end(), where) != keyframes_.end()) return true;
    keyframes_.push_back(where);
    return false;
}

bool Probe::DecodeKeyframe(AVFrame* frame) {
    Restart();
    // One packet in and the end: the keyframe's picture comes out even from
    // a decoder that holds pictures back to reorder them.
    const bool got = avcodec_send_packet(decoder_.get(), packet_.get()) >= 0 &&
                     avcodec_send_packet(decoder_.get(), nullptr) >= 0 &&
                     avcodec_receive_frame(decoder_.get(), frame) >= 0;
    Restart();
    return got;
}

bool Probe::NextPicture(AVFrame* frame) {
    for (;;) {
        const int got = avcodec_receive_frame(decoder_.get(), frame);
        if (got >= 0) return true;
        if (got != AVERROR(EAGAIN) || drained_ || packetsLeft_-- <= 0) return false;
        av_packet_unref(packet_.get());
        if (ended_ || av_read_frame(input_.get(), packet_.get()) < 0) {
            ended_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            drained_ = true;
            continue;
        }
        input_.FixTimes(*packet_);
        if (packet_->stream_index == stream_->index) avcodec_send_packet(decoder_.get(), packet_.get());
    }
}

void Probe::CountMarks(const AVFrame& frame, FieldCounts& counts) const {
    ++counts.pictures;
    if (frame.interlaced_frame) {
        ++counts.marked;
        if (!frame.top_field_first) ++counts.markedBottomFirst;
    }
    if (frame.repeat_pict > 0) ++counts.repeatMarked;
}

void Probe::CountVerdicts(const AVFrame& frame, FieldCounts& counts) {
    const auto value = [&frame](const char* key) -> std::string {
        const AVDictionaryEntry* entry = av_dict_get(frame.metadata, key, nullptr, 0);
        return entry != nullptr ? entry->value : "";
    };
    const std::string verdict = value("lavfi.idet.multiple.current_frame");
    if (verdict == "tff") ++counts.topFirst;
    else if (verdict == "bff") ++counts.bottomFirst;
    else if (verdict == "progressive") ++counts.progressive;
    else if (verdict == "undetermined") ++counts.undetermined;
    const std::string repeated = value("lavfi.idet.repeated.current_frame");
    if (repeated == "top") ++counts.repeatedTop;
    else if (repeated == "bottom") ++counts.repeatedBottom;
}

// The luma as 8-bit samples: the first plane itself for 8-bit planar YUV
// and grey, else converted.
bool Probe::KeepLuma(const AVFrame& frame, LumaSample& sample) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr || frame.width <= 0 || frame.height <= 0) return false;
    sample.width = frame.width;
    sample.height = frame.height;
    sample.bytes.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    uint8_t* planes[4] = {sample.bytes.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {frame.width, 0, 0, 0};
    const bool planarLuma = (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)) == 0 &&
                            desc->comp[0].plane == 0 && desc->comp[0].step == 1 && desc->comp[0].depth == 8 &&
                            desc->comp[0].offset == 0 && desc->comp[0].shift == 0;
    if (planarLuma) {
        av_image_copy_plane(planes[0], pitches[0], frame.data[0], frame.linesize[0], frame.width, frame.height);
        return true;
    }
    gray_.reset(sws_getCachedContext(gray_.release(), frame.width, frame.height, format, frame.width, frame.height,
                                     AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
    return gray_ && sws_scale(gray_.get(), frame.data, frame.linesize, 0, frame.height, planes, pitches) > 0;
}

// Border samples of the stream's own size only (a picture of another size
// would be cut by edges found on it alone).
void Probe::KeepSample(const AVFrame& frame, const PictureFindings& found, std::vector<LumaSample>& samples) {
    if (frame.width != found.size.width || frame.height != found.size.height) return;
    samples.emplace_back();
    if (!KeepLuma(frame, samples.back())) samples.pop_back();
}

int32_t Probe::TakeRun(AVFrame& frame, int32_t length, bool borders, PictureFindings& found,
                       std::vector<LumaSample>& samples) {
    Restart();
    packetsLeft_ = kMostPacketsPerRun;
    const int64_t keyTime = packet_->pts;
    if (avcodec_send_packet(decoder_.get(), packet_.get()) < 0) return 0;
    // A detector of its own for each run: the pictures of two runs are no
    // neighbours.
    PictureFilter detector(kFieldDetector, AVRational{1, 1});
    const auto countVerdicts = [&] {
        while (detector.Pull(&frame)) {
            CountVerdicts(frame, found.fields);
            av_frame_unref(&frame);
        }
    };
    int32_t taken = 0;
    while (taken < length && NextPicture(&frame)) {
        // Pictures shown before the keyframe (an open group of pictures)
        // lean on pictures that were never decoded.
        const int64_t when = frame.best_effort_timestamp;
        if (keyTime != AV_NOPTS_VALUE && when != AV_NOPTS_VALUE && when < keyTime) {
            av_frame_unref(&frame);
            continue;
        }
        ++taken;
        if (borders && (taken == 1 || taken == length)) KeepSample(frame, found, samples);
        CountMarks(frame, found.fields);
        frame.pts = detectorTime_++;
        detector.Push(&frame);
        countVerdicts();
        av_frame_unref(&frame);
    }
    detector.End();
    countVerdicts();
    return taken;
}

PictureFindings Probe::Run(ProbeRequest what) {
    PictureFindings found;
    found.size = size();
    const AVRational rate = stream_->avg_frame_rate.num > 0 ? stream_->avg_frame_rate : stream_->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        found.rateNum = rate.num;
        found.rateDen = rate.den;
    }
    found.streamOrder = StatedOrder(stream_->codecpar->field_order);
    if (!what.fields && !what.borders) return found;

    const int64_t start = StartTime();
    bool seeking = input_->duration != AV_NOPTS_VALUE && input_->duration > 0;
    std::vector<LumaSample> samples;
    media::FramePtr frame(av_frame_alloc());
    if (!frame) return found;
    int32_t runs = 0, keyframes = 0, decoded = 0;
    for (int32_t place = 0; place < kProbePlaces; ++place) {
        const FieldCounts& counts = found.fields;
        const bool fields = what.fields && runs < kFieldRunPlaces && !Clear(counts) &&
                            counts.topFirst + counts.bottomFirst + counts.progressive < kEnoughVerdicts;
        if (!fields && !what.borders) break;
        if (seeking) seeking = SeekTo(start + input_->duration * (2 * place + 1) / (2 * kProbePlaces));
        if (!FindKeyframe()) {
            // Without seeking, the places follow each other until the end.
            if (!seeking) break;
            continue;
        }
        ++keyframes;
        // Places that share a keyframe (a long group of pictures, a short
        // file) are looked at once.
        if (SeenBefore()) continue;
        if (fields) {
            ++runs;
            if (TakeRun(*frame, kProbeRunPictures, what.borders, found, samples) > 0) ++decoded;
        } else if (DecodeKeyframe(frame.get())) {
            ++decoded;
            KeepSample(*frame, found, samples);
            av_frame_unref(frame.get());
        }
    }
    if (decoded == 0)
        found.unseen = keyframes == 0 ? "no keyframe was found" : "its keyframes could not be decoded";
    if (what.borders) {
        std::vector<LumaPlane> planes;
        for (const LumaSample& sample : samples) planes.push_back(sample.plane());
        found.borders = BlackBorders(planes);
        found.borderSamples = static_cast<int32_t>(samples.size());
    }
    return found;
}

}  // namespace

std::optional<PictureFindings> ProbePictures(const std::string& path, ProbeRequest what,
                                             std::shared_ptr<const media::DiscTitle> title) {
    Probe probe;
    if (!probe.Open(path, std::move(title))) return std::nullopt;
    return probe.Run(what);
}

std::optional<media::PictureSize> PictureSizeOf(const std::string& path,
                                                std::shared_ptr<const media::DiscTitle> title) {
    Probe probe;
    if (!probe.Open(path, std::move(title))) return std::nullopt;
    return probe.size();
}

}  // namespace source
