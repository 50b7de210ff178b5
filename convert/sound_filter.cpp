/*
 * Runs planar float sound through a libavfilter graph built from a text chain. Open links abuffer,
 * the chain, an aformat and abuffersink for the given channels and rate. Filter pushes one block
 * as a frame whose pts counts samples, and Flush marks the end of the input. Both gather, through
 * Collect, every frame the sink has ready into per-channel vectors, and keep each frame's metadata
 * for Noted. The returned planes point into those vectors.
 */
#include "convert/sound_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace engine {

bool SoundFilter::Open(const std::string& chain, int32_t channels, int32_t rate) {
    graph_.reset(avfilter_graph_alloc());
    // A failed Open leaves graph_ null, which Filter and Flush check before touching the graph.
    source_ = sink_ = nullptr;
    if (!graph_ || !frame_ || channels < 1 || rate <= 0) return false;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);
    // For 2 channels at 48000 Hz:
    // "sample_rate=48000:sample_fmt=fltp:channel_layout=stereo:time_base=1/48000", so a pts of one
    // sample is one tick.
    const std::string in = "sample_rate=" + std::to_string(rate) + ":sample_fmt=fltp:channel_layout=" + layoutName +
                           ":time_base=1/" + std::to_string(rate);
    // What comes out is brought back to the encoder's format and rate.
    const std::string whole = chain + ",aformat=sample_fmts=fltp:sample_rates=" + std::to_string(rate) +
                              ":channel_layouts=" + layoutName;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool ok = outputs != nullptr && inputs != nullptr &&
              avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", in.c_str(), nullptr,
                                           graph_.get()) >= 0 &&
              avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                           graph_.get()) >= 0;
    if (ok) {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        // The parser links the chain's unlabelled input to the abuffer, named "in", and its
        // unlabelled output to the sink, named "out".
        ok = outputs->name != nullptr && inputs->name != nullptr &&
             avfilter_graph_parse_ptr(graph_.get(), whole.c_str(), &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph_.get(), nullptr) >= 0;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        graph_.reset();
        source_ = sink_ = nullptr;
        return false;
    }
    channels_ = channels;
    rate_ = rate;
    time_ = 0;
    output_.assign(static_cast<size_t>(channels), {});
    planes_.assign(static_cast<size_t>(channels), nullptr);
    return true;
}

std::optional<PlanarSound> SoundFilter::Filter(const PlanarSound& sound) {
    if (!graph_) return std::nullopt;
    for (auto& plane : output_) plane.clear();
    if (sound.samples > 0) {
        // av_buffersrc_add_frame takes the frame's data, so each block gets a fresh buffer.
        av_frame_unref(frame_.get());
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = rate_;
        frame_->nb_samples = sound.samples;
        frame_->pts = time_;
        av_channel_layout_default(&frame_->ch_layout, channels_);
        if (av_frame_get_buffer(frame_.get(), 0) < 0) return std::nullopt;
        for (int32_t c = 0; c < channels_; ++c)
            std::memcpy(frame_->extended_data[c], sound.planes[c], sizeof(float) * static_cast<size_t>(sound.samples));
        // pts runs on by samples: blocks of 1024 and then 512 samples get pts 0 and 1024.
        time_ += sound.samples;
        if (av_buffersrc_add_frame(source_, frame_.get()) < 0) return std::nullopt;
    }
    return Collect();
}

std::optional<PlanarSound> SoundFilter::Flush() {
    if (!graph_) return std::nullopt;
    for (auto& plane : output_) plane.clear();
    // A null frame ends the input, so the chain hands out what it still holds back.
    if (av_buffersrc_add_frame(source_, nullptr) < 0) return std::nullopt;
    return Collect();
}

std::optional<PlanarSound> SoundFilter::Collect() {
    for (;;) {
        av_frame_unref(frame_.get());
        const int got = av_buffersink_get_frame(sink_, frame_.get());
        // EAGAIN means the graph wants more input, and EOF means it is drained after Flush; either
        // way the gathering ends with what was collected.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
        if (got < 0) return std::nullopt;
        // Keeps what the chain notes on each frame, such as the ebur128 meter's readings; a later
        // frame overwrites an earlier value of the same key.
        for (const AVDictionaryEntry* entry = nullptr;
             (entry = av_dict_get(frame_->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr;)
            noted_[entry->key] = entry->value;
        for (int32_t c = 0; c < channels_; ++c) {
            const auto* samples = reinterpret_cast<const float*>(frame_->extended_data[c]);
            output_[size_t(c)].insert(output_[size_t(c)].end(), samples, samples + frame_->nb_samples);
        }
    }
    av_frame_unref(frame_.get());
    for (size_t c = 0; c < output_.size(); ++c) planes_[c] = output_[c].data();
    // The sample count comes from the first channel; when nothing came out, the result is a block
    // of 0 samples, not a failure.
    return PlanarSound{planes_.data(), static_cast<int32_t>(output_.front().size())};
}

std::optional<double> SoundFilter::Noted(const std::string& key) const {
    const auto it = noted_.find(key);
    if (it == noted_.end()) return std::nullopt;
    char* end = nullptr;
    // A value whose text does not begin with a number gives nothing.
    const double value = std::strtod(it->second.c_str(), &end);
    if (end == it->second.c_str()) return std::nullopt;
    return value;
}

}  // namespace engine
