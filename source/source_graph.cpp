/*
 * Opens one input for playback and runs its threads. Build checks the path, opens the
 * demultiplexer with an interrupt hook tied to stopping_, and connects the first usable picture
 * stream and the first sound stream in ChooseSound's order that SoundDecodes passes and whose
 * decoder opens. Each connected stream goes through a packer and a StreamDecoder to its renderer.
 * Run starts both renderers, the stream decoders and then the demultiplexing thread, which reads
 * packets, fixes their times and queues them for their decoder. Stop sets stopping_, which also
 * breaks blocking library calls through Interrupted, and joins the demultiplexer before the
 * decoders. KeepSound must come before Build, and Build before Run.
 */
#include "source/source_graph.h"

#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "media/ticks.h"
#include "source/input_file.h"
#include "source/picture_packer.h"
#include "source/sound_packer.h"
#include "source/sound_probe.h"

namespace source {

namespace {

// Read errors in a row after which the input counts as ended.
constexpr int kReadErrorLimit = 16;
// How often a demultiplexer waiting for room looks whether the other stream
// has run dry meanwhile.
constexpr std::chrono::milliseconds kDryPoll{10};

constexpr const char* kNoMedia = "not a media file";

// Why a regular file could not be opened as media. The system's text where
// opening the file itself failed; anything else the demultiplexer reports
// comes from what the file holds.
// The system's error number of such a failure; EINVAL for what the file holds.
int OpenErrorNumber(int error) {
    // AVUNERROR turns the negative library code back into a positive system number; anything
    // outside 1 to 4095 becomes EINVAL.
    const int number = AVUNERROR(error);
    return number > 0 && number < 4096 ? number : EINVAL;
}

std::string OpenErrorText(int error) {
    const int number = AVUNERROR(error);
    // Codes outside that range are reported as no media.
    if (number <= 0 || number >= 4096) return kNoMedia;
    switch (number) {
        // These numbers come from opening the file itself, so the system's own text explains them.
        case EACCES: case EPERM: case ENOENT: case ENOTDIR: case ELOOP: case ENAMETOOLONG: case EISDIR:
        case EMFILE: case ENFILE: case ENXIO: case ENODEV:
            return SystemErrorText(number);
        // A demultiplexer that reads past the end of what the file holds.
        case EIO: return "damaged: its headers are cut short or cannot be read";
        // Sizes in the headers that no allocation can meet.
        case ENOMEM: return "damaged: its headers give impossible sizes";
        default: return "damaged: its headers cannot be read";
    }
}

void QuietLibraries() {
    static std::once_flag once;
    // The library's log level is global; call_once sets it a single time even when graphs are
    // built on several threads.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The pictures a second the stream states (its average, else its base
// rate); 0/1 when it states none.
AVRational StreamRate(const AVStream& stream) {
    if (stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0) return stream.avg_frame_rate;
    if (stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0) return stream.r_frame_rate;
    return {0, 1};
}

}  // namespace

SourceGraph::SourceGraph() = default;

// Stop joins every thread, so none outlives the members it uses.
SourceGraph::~SourceGraph() { Stop(); }

int SourceGraph::Interrupted(void* self) {
    // The library polls this during blocking calls; returning 1 makes them give up, so Stop can
    // end an open or read that waits.
    return static_cast<SourceGraph*>(self)->stopping_.load() ? 1 : 0;
}

media::Result SourceGraph::Build(const std::string& path, const SoundRequest& sound,
                                 const PictureTreatment& treatment, std::shared_ptr<const media::DiscTitle> title) {
    // Every failure of Build goes through here, with EINVAL unless a system error number is given.
    auto fail = [](std::string reason, int error = EINVAL) { return media::Result::Failure(error, std::move(reason)); };
    // Only a regular file is opened: a named pipe or a device could block
    // the opening, and every read after it, with nothing to end the wait.
    if (media::Result refusal = title ? media::Result::Ok() : InputFileRefusal(path); !refusal.ok()) return refusal;
    QuietLibraries();
    // The context is allocated before opening so the interrupt hook is already in place for the
    // open itself.
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) return fail(SystemErrorText(ENOMEM), ENOMEM);
    raw->interrupt_callback.callback = &SourceGraph::Interrupted;
    raw->interrupt_callback.opaque = this;
    if (const int error = input_.Open(path, std::move(title), raw); error < 0) {
        // When the title reports its own failure, that is returned in preference to the open
        // error.
        if (!input_.titleFailure().ok()) return input_.titleFailure();
        return fail(OpenErrorText(error), OpenErrorNumber(error));  // raw is freed
    }
    // Plain text shown as pictures is no media.
    if (std::strcmp(input_->iformat->name, "tty") == 0) return fail(kNoMedia);
    if (const int error = avformat_find_stream_info(input_.get(), nullptr); error < 0)
        return fail(OpenErrorText(error), OpenErrorNumber(error));
    input_.ApplyTitleFacts();
    // The container start time moves from microseconds to ticks; every decoder gets it so sample
    // times count from the file's start.
    if (input_->start_time != AV_NOPTS_VALUE)
        startOffset_ = av_rescale_q(input_->start_time, AV_TIME_BASE_Q, media::kTickBase);

    tracks_ = StreamsOf(*input_, input_.title());
    const SoundPick pick = ChooseSound(tracks_.sound, sound);
    // A track asked for by a number the file lacks ends the build here.
    if (!pick.refusal.empty()) return fail(pick.refusal);

    videoRenderer_.SetMode(kModeVideo);
    audioRenderer_.SetMode(kModeAudio);
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        AVStream& stream = *input_->streams[i];
        // Every stream starts discarded, so the demultiplexer delivers only those reopened below.
        stream.discard = AVDISCARD_ALL;
        // Only the first picture stream that connects is used; cover art marked as an attached
        // picture is passed over.
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !video_ &&
            (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 && ConnectVideo(stream, treatment))
            stream.discard = AVDISCARD_DEFAULT;
    }
    // The chosen sound stream; the others stand in when it cannot be
    // decoded. An earlier opening of the input has found the one to use.
    std::vector<int32_t> order = pick.order;
    // A kept index replaces the whole order; -1 leaves it empty so no sound is connected.
    if (keptSound_) order = *keptSound_ >= 0 ? std::vector<int32_t>{*keptSound_} : std::vector<int32_t>{};
    // A kept stream is taken as decoding without reading the file again.
    const std::vector<bool> decodes = keptSound_ ? std::vector<bool>(order.size(), true) : SoundDecodes(path, order);
    undecodableSound_.clear();
    for (size_t i = 0; i < order.size(); ++i) {
        AVStream& stream = *input_->streams[order[i]];
        // A stream that fails the probe or will not connect is recorded and the next in order
        // tried. Example: order {2, 1, 3} with 2 failing the probe gives undecodableSound_ {2} and
        // soundIndex_ 1.
        if (!decodes[i] || !ConnectAudio(stream)) {
            undecodableSound_.push_back(order[i]);
            continue;
        }
        stream.discard = AVDISCARD_DEFAULT;
        soundIndex_ = order[i];
        break;
    }
    if (pick.byNumber && !audio_) return fail("sound track " + std::to_string(sound.track) + " cannot be decoded");
    if (video_ || audio_) return media::Result::Ok();
    return fail("no picture or sound stream that can be decoded");
}

media::CodecContextPtr SourceGraph::OpenDecoder(const AVStream& stream) const {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) return nullptr;
    if (avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) return nullptr;
    decoder->pkt_timebase = stream.time_base;
    // A thread count of 0 lets the library choose; sound decoders keep the default.
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO) decoder->thread_count = 0;  // automatic
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
    return decoder;
}

bool SourceGraph::ConnectVideo(const AVStream& stream, const PictureTreatment& treatment) {
    media::CodecContextPtr decoder = OpenDecoder(stream);
    if (!decoder) return false;
    const media::PictureSize whole{decoder->width, decoder->height};
    if (whole.width <= 0 || whole.height <= 0) return false;
    // The edges cut off, when they leave a picture.
    const media::Bands& crop = treatment.crop;
    // The crop counts only when every band is non-negative and at least two pixels remain each
    // way. Example: width 1920 with left 100 and right 1818 sums to 1918, below 1919, leaving 2;
    // right 1819 makes the sum 1919 and the whole picture is used.
    const bool cropped = !crop.None() && crop.left + crop.right < whole.width - 1 &&
                         crop.top + crop.bottom < whole.height - 1 && crop.top >= 0 && crop.bottom >= 0 &&
                         crop.left >= 0 && crop.right >= 0;
    const int width = cropped ? whole.width - crop.left - crop.right : whole.width;
    const int height = cropped ? whole.height - crop.top - crop.bottom : whole.height;

    VideoInfoHeader header;
    // A rate from the treatment overrides the stream's average rate.
    const AVRational rate = treatment.rateNum > 0 && treatment.rateDen > 0
                                ? AVRational{treatment.rateNum, treatment.rateDen}
                                : stream.avg_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        header.avgTimePerFrame = av_rescale(media::kTicksPerSecond, rate.den, rate.num);
    const SubType subtype = PicturePacker::ChooseSubtype(decoder->pix_fmt, width, height);
    header.width = width;
    // Converted RGB pictures are stored top-down, against the RGB habit.
    header.height = subtype == SubType::kRGB32 ? -height : height;

    MediaType type;
    type.majortype = MajorType::kVideo;
    type.subtype = subtype;
    type.formattype = FormatType::kVideoInfo;
    // The display shape is the picture size scaled by the sample aspect ratio: 720x576 with 16:15
    // gives 11520:8640, reduced to 4:3. Only a valid result switches to the header form that
    // carries it. The library call takes a non-const stream, hence the cast.
    const AVRational sar =
        av_guess_sample_aspect_ratio(input_.get(), const_cast<AVStream*>(&stream), nullptr);
    if (sar.num > 0 && sar.den > 0) {
        int x = 0, y = 0;
        av_reduce(&x, &y, static_cast<int64_t>(width) * sar.num, static_cast<int64_t>(height) * sar.den,
                  INT_MAX);
        if (x > 0 && y > 0) {
            type.formattype = FormatType::kVideoInfo2;
            header.pictAspectRatioX = static_cast<uint32_t>(x);
            header.pictAspectRatioY = static_cast<uint32_t>(y);
        }
    }
    type.format = header;

    auto packer = std::make_unique<PicturePacker>();
    // Any failure from here returns before video_ is set, so the graph is left without pictures
    // and the opened decoder is released.
    if (!packer->Init(subtype, width, height, header.avgTimePerFrame)) return false;
    if (Failed(videoRenderer_.GetPin(0)->ReceiveConnection(&type))) return false;
    PictureSteps steps;
    // A filter exists only when the treatment yields a chain; it is given the stream's stated
    // rate, 0/1 when none.
    if (const std::string chain = FilterChainOf(treatment); !chain.empty())
        steps.filter = std::make_unique<PictureFilter>(chain, media::kTickBase, StreamRate(stream));
    if (cropped) steps.crop = crop;
    steps.whole = whole;
    video_ = std::make_unique<StreamDecoder>(stream, std::move(decoder), std::move(packer), &videoRenderer_,
                                             startOffset_, TimeRulesOf(), std::move(steps));
    return true;
}

bool SourceGraph::ConnectAudio(const AVStream& stream) {
    media::CodecContextPtr decoder = OpenDecoder(stream);
    if (!decoder) return false;
    const std::optional<WaveFormat> wave = SoundPacker::ChooseFormat(*decoder);
    // Without a wave format the stream is not connected, and Build tries the next in its order.
    if (!wave) return false;
    MediaType type;
    type.majortype = MajorType::kAudio;
    type.subtype = wave->floatSamples ? SubType::kIEEEFloat : SubType::kPCM;
    type.formattype = FormatType::kWaveFormatEx;
    type.format = *wave;

    auto packer = std::make_unique<SoundPacker>();
    if (!packer->Init(*wave)) return false;
    if (Failed(audioRenderer_.GetPin(0)->ReceiveConnection(&type))) return false;
    audio_ = std::make_unique<StreamDecoder>(stream, std::move(decoder), std::move(packer),
                                             &audioRenderer_, startOffset_, TimeRulesOf());
    return true;
}

bool SourceGraph::Run() {
    // Refuses a second start while the demultiplexer runs, and a graph with nothing connected.
    if (!input_ || (!video_ && !audio_) || demuxer_.joinable()) return false;
    for (CSampleRender* render : {&videoRenderer_, &audioRenderer_}) {
        render->Pause();
        render->Run();
    }
    // Renderers and decoders start before the demultiplexer begins feeding them.
    if (video_) video_->Start();
    if (audio_) audio_->Start();
    demuxer_ = std::thread([this] { Demultiplex(); });
    return true;
}

void SourceGraph::Stop() {
    // Setting the flag first ends the reading loop and makes the interrupt hook break any blocking
    // read.
    stopping_.store(true);
    videoRenderer_.Stop();
    audioRenderer_.Stop();
    if (video_) video_->RequestStop();
    if (audio_) audio_->RequestStop();
    // The demultiplexer is joined before the decoders; on leaving it ends both packet queues.
    if (demuxer_.joinable()) demuxer_.join();
    if (video_) video_->Join();
    if (audio_) audio_->Join();
}

int64_t SourceGraph::duration() const {
    if (!input_ || input_->duration == AV_NOPTS_VALUE || input_->duration <= 0) return 0;
    return av_rescale_q(input_->duration, AV_TIME_BASE_Q, media::kTickBase);
}

TimeRules SourceGraph::TimeRulesOf() const {
    TimeRules rules;
    rules.duration = duration();
    // Formats flagged as having discontinuous timestamps let the decoders accept a clock that
    // starts over.
    rules.clockMayRestart = (input_->iformat->flags & AVFMT_TS_DISCONT) != 0;
    return rules;
}

StreamDecoder* SourceGraph::DecoderFor(int streamIndex) const {
    if (video_ && video_->streamIndex() == streamIndex) return video_.get();
    if (audio_ && audio_->streamIndex() == streamIndex) return audio_.get();
    return nullptr;
}

void SourceGraph::Queue(StreamDecoder& decoder, media::PacketPtr packet) {
    // For video packets the other stream is the sound one and the reverse; it may be null.
    StreamDecoder* other = &decoder == video_.get() ? audio_.get() : video_.get();
    PacketQueue& queue = decoder.packets();
    while (!stopping_.load()) {
        const bool otherDry = other != nullptr && other->Dry();
        // While the other stream is dry this queue may grow to kDryReadAheadBytes instead of its
        // cap, so reading goes on toward the packets the dry stream needs.
        const size_t limit = otherDry ? kDryReadAheadBytes : queue.cap();
        // Each push waits at most kDryPoll, so the dry state and stopping_ are looked at again
        // regularly.
        if (queue.PushWithin(&packet, limit, kDryPoll) != PacketQueue::PushResult::kFull) return;
        // When even the larger limit is full and the other stream is still dry, that stream's
        // queue is given its end.
        if (otherDry && queue.bytes() >= kDryReadAheadBytes) other->packets().PushEnd();
    }
}

void SourceGraph::Demultiplex() {
    try {
        ReadPackets();
    } catch (...) {
    }
    // Both ends are pushed on every way out, normal, stopped or after an exception, so decoders
    // are not left waiting for packets.
    if (video_) video_->packets().PushEnd();
    if (audio_) audio_->packets().PushEnd();
}

void SourceGraph::ReadPackets() {
    int errorsInARow = 0;
    while (!stopping_.load()) {
        // A fresh packet each round, since the packet's ownership passes to a queue.
        media::PacketPtr packet(av_packet_alloc());
        if (!packet) break;
        const int got = av_read_frame(input_.get(), packet.get());
        // EAGAIN means no data yet: sleep briefly and try again without counting an error.
        if (got == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (got < 0) {
            // The end, a truncated file or unreadable data: the streams end here.
            const bool atEnd = got == AVERROR_EOF || (input_->pb != nullptr && avio_feof(input_->pb));
            // Errors short of the end are tolerated up to kReadErrorLimit in a row; any good
            // packet resets the count.
            if (atEnd || ++errorsInARow > kReadErrorLimit) break;
            continue;
        }
        errorsInARow = 0;
        input_.FixTimes(*packet);
        // Packets of streams with no decoder are dropped here.
        if (StreamDecoder* decoder = DecoderFor(packet->stream_index)) Queue(*decoder, std::move(packet));
    }
}

}  // namespace source
