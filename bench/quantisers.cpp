// Prints the mean quantiser of the video stream of a file, the lowest one
// (rounded) and the share of its pictures coded at that one, as read back
// by the decoder: "mean <q> lowest <q> share <fraction> pictures <n>". An
// encoder that meets its bit rate only by sitting at its lowest quantiser
// has nothing left to spend bits on.
#include <cstdio>
#include <map>

extern "C" {
#include <libavutil/video_enc_params.h>
}

#include "media/av_handles.h"

namespace {

// The picture's quantiser in the codec's own scale: MPEG-4 Part 2 pictures
// are exported doubled (the MPEG-1 convention), H.264 ones as they are.
double PictureQuantiser(const AVVideoEncParams& params, AVCodecID codec) {
    double sum = 0;
    for (unsigned i = 0; i < params.nb_blocks; ++i)
        sum += params.qp + av_video_enc_params_block(const_cast<AVVideoEncParams*>(&params), i)->delta_qp;
    const double mean = params.nb_blocks > 0 ? sum / params.nb_blocks : params.qp;
    return codec == AV_CODEC_ID_MPEG4 ? mean / 2 : mean;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, argv[1], nullptr, nullptr) < 0) return 1;
    media::FormatContextPtr input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return 1;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) return 1;
    media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    media::PacketPtr packet(av_packet_alloc());
    media::FramePtr frame(av_frame_alloc());
    if (!decoder || !packet || !frame ||
        avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar) < 0)
        return 1;
    decoder->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return 1;

    std::map<long, long> pictures;  // rounded quantiser -> pictures
    double total = 0;
    long count = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            if (const AVFrameSideData* side = av_frame_get_side_data(frame.get(), AV_FRAME_DATA_VIDEO_ENC_PARAMS)) {
                const double q = PictureQuantiser(*reinterpret_cast<const AVVideoEncParams*>(side->data), codec->id);
                total += q;
                ++count;
                ++pictures[static_cast<long>(q + 0.5)];
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            avcodec_send_packet(decoder.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    if (count == 0) return 1;
    std::printf("mean %.2f lowest %ld share %.3f pictures %ld\n", total / static_cast<double>(count),
                pictures.begin()->first, static_cast<double>(pictures.begin()->second) / static_cast<double>(count),
                count);
    return 0;
}
