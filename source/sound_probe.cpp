/*
 * Opens the file a second time and decodes the first packets of each asked-for sound stream to
 * judge whether it gives sound at all. One Trial per asked index holds that stream's decoder, a
 * reusable frame and counts of packets sent, failures and good frames. DecoderOf gives a decoder
 * only for an audio stream whose codec is found and opens. Streams without a trial decoder are
 * discarded, so the reading loop only sees packets it needs. The loop stops once every trial is
 * judged, the byte budget is passed or reading fails. Finish then drains each decoder, and Decodes
 * turns the counts into the answer.
 */
#include "source/sound_probe.h"

#include <algorithm>

#include "media/av_handles.h"

namespace source {

namespace {

// What the decoder of one stream made of its first packets.
struct Trial {
    int32_t index = -1;
    media::CodecContextPtr decoder;  // none: the stream is not judged
    media::FramePtr frame;
    int32_t sent = 0;    // packets handed to the decoder
    int32_t failed = 0;  // packets or frames the decoder refused or marked damaged
    int32_t frames = 0;  // frames of sound it gave

    // A trial with no decoder counts as judged at once, so it never keeps the reading loop going;
    // one with a decoder is judged after kProbePackets packets.
    bool Judged() const { return !decoder || sent >= kProbePackets; }
    // Without a decoder, or with no packet sent, the stream counts as decoding. Otherwise it needs
    // at least one frame and failures at most half the packets sent: 32 sent with 16 failed
    // passes, 17 failed does not.
    bool Decodes() const { return !decoder || sent == 0 || (frames > 0 && failed * 2 <= sent); }

    void TakeFrames() {
        while (true) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            // EAGAIN means the decoder wants more input and EOF that it is drained after Finish;
            // neither counts against the stream.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            if (got < 0) {
                ++failed;
                return;
            }
            // A frame flagged as damaged, or one carrying no samples, is a failure rather than a
            // frame of sound.
            if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->nb_samples <= 0)
                ++failed;
            else
                ++frames;
            // Unreferenced so the same frame can be received into on the next round.
            av_frame_unref(frame.get());
        }
    }
    void Take(const AVPacket& packet) {
        ++sent;
        // A refused packet still counts as sent, and frames already buffered are collected anyway.
        if (avcodec_send_packet(decoder.get(), &packet) < 0) ++failed;
        TakeFrames();
    }
    void Finish() {
        if (!decoder || sent == 0) return;
        // A null packet puts the decoder into draining, so frames held back for the last packets
        // are counted too.
        avcodec_send_packet(decoder.get(), nullptr);
        TakeFrames();
    }
};

media::CodecContextPtr DecoderOf(const AVStream& stream) {
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) return nullptr;
    decoder->pkt_timebase = stream.time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
    return decoder;
}

}  // namespace

std::vector<bool> SoundDecodes(const std::string& path, const std::vector<int32_t>& indices) {
    // Every answer starts as true, so the early returns below (file cannot be opened, no stream
    // info) report every stream as decoding.
    std::vector<bool> decodes(indices.size(), true);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return decodes;  // raw is freed
    const media::FormatContextPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return decodes;

    std::vector<Trial> trials(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        trials[i].index = indices[i];
        // An index outside the container's streams gets no decoder, so it stays judged and
        // decoding.
        if (indices[i] < 0 || static_cast<unsigned>(indices[i]) >= input->nb_streams) continue;
        trials[i].frame.reset(av_frame_alloc());
        if (trials[i].frame) trials[i].decoder = DecoderOf(*input->streams[indices[i]]);
    }
    for (unsigned s = 0; s < input->nb_streams; ++s) {
        const bool asked = std::any_of(trials.begin(), trials.end(), [&](const Trial& t) {
            return t.index == static_cast<int32_t>(s) && t.decoder;
        });
        input->streams[s]->discard = asked ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }

    const media::PacketPtr packet(av_packet_alloc());
    while (packet && !std::all_of(trials.begin(), trials.end(), [](const Trial& t) { return t.Judged(); })) {
        // The byte budget is checked against the read position; an input with no I/O context skips
        // this check.
        if (input->pb != nullptr && avio_tell(input->pb) > kProbeBytes) break;
        if (av_read_frame(input.get(), packet.get()) < 0) break;
        for (Trial& trial : trials)
            if (!trial.Judged() && trial.index == packet->stream_index) trial.Take(*packet);
        av_packet_unref(packet.get());
    }
    for (size_t i = 0; i < trials.size(); ++i) {
        trials[i].Finish();
        decodes[i] = trials[i].Decodes();
    }
    return decodes;
}

}  // namespace source
