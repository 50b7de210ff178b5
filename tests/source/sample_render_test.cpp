/*
 * Tests CSampleRender as a bounded queue between a delivering thread and a taking one. Samples go
 * in through the input pin's Receive, which blocks while the queue is full, and come out through
 * GetSample, which returns S_OK with a sample, SAMPLE_NOT_READY while the queue is empty but the
 * stream goes on, and S_FALSE after the end. The filter state, the ended flag, GrowQueue and the
 * connection media type decide whether a delivery is queued, dropped, refused or released from its
 * wait. The last tests check that handed-over byte blocks and decoded pictures are queued without
 * copying and given back or packed later.
 */
#include "source/sample_render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "source/picture_packer.h"
#include "tests/source/render_test_util.h"

namespace {

using namespace source;
using source_test::ConnectAndRun;
using source_test::Deliver;
using source_test::FloatSoundType;
using source_test::PictureType;
using source_test::SoundType;
using source_test::TakeTag;

// Fills the queue to the point where the next delivery must wait (six
// samples with the initial limit of five), tagged 1..6.
void FillToLimit(CSampleRender& render) {
    // The queue takes its limit plus one before a delivery waits, so limit five holds six here, as
    // limit ten holds eleven below. A failed ASSERT in this void helper only returns from the
    // helper; the calling test goes on.
    for (uint8_t tag = 1; tag <= 6; ++tag) ASSERT_EQ(Deliver(render, tag, tag * 10), S_OK);
}

// A delivery on its own thread, with a flag telling when it has returned.
struct PendingDelivery {
    // Set by the delivery thread once Receive has returned; atomic because the test thread reads
    // it while the delivery may still be running.
    std::atomic<bool> returned{false};
    // Written on the delivery thread and read only in Finish after the join, which orders the
    // write before the read.
    HRESULT result = E_UNEXPECTED;
    std::thread thread;

    PendingDelivery(CSampleRender& render, uint8_t tag) {
        thread = std::thread([this, &render, tag] {
            result = Deliver(render, tag, tag * 10);
            returned.store(true);
        });
    }
    // Joins a delivery the test did not finish, since destroying a joinable std::thread calls
    // std::terminate; if the delivery is still waiting, this join waits with it.
    ~PendingDelivery() {
        if (thread.joinable()) thread.join();
    }
    HRESULT Finish() {
        thread.join();
        return result;
    }
};

// Returns true if the delivery has not returned after 60 ms, taken here as the sign that it is
// blocked waiting for room.
bool StillWaitingAfterAWhile(const PendingDelivery& d) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return !d.returned.load();
}

TEST(SampleRenderQueue, SeventhDeliveryWaitsUntilOneSampleIsTaken) {
    CSampleRender render;
    ConnectAndRun(render, kModeVideo);
    FillToLimit(render);
    PendingDelivery seventh(render, 7);
    EXPECT_TRUE(StillWaitingAfterAWhile(seventh));

    // Taking one sample makes room, so the seventh delivery returns S_OK and is queued after tags
    // 2 to 6.
    EXPECT_EQ(TakeTag(render), 1);
    EXPECT_EQ(seventh.Finish(), S_OK);
    for (int tag = 2; tag <= 7; ++tag) EXPECT_EQ(TakeTag(render), tag);
    HRESULT hr = S_OK;
    EXPECT_EQ(TakeTag(render, &hr), -1);
    // The stream has not ended, so an empty queue is SAMPLE_NOT_READY, not S_FALSE.
    EXPECT_EQ(hr, SAMPLE_NOT_READY);
}

TEST(SampleRenderQueue, GrowQueueLetsAWaitingDeliveryIn) {
    CSampleRender render;
    ConnectAndRun(render, kModeAudio);
    FillToLimit(render);
    PendingDelivery seventh(render, 7);
    EXPECT_TRUE(StillWaitingAfterAWhile(seventh));
    // GrowQueue raises the limit from five to ten while the delivery waits, and that wakes it.
    EXPECT_EQ(render.GrowQueue(), S_OK);
    EXPECT_EQ(seventh.Finish(), S_OK);
    // Limit 10 now: four more go straight in (11 queued), the next would wait.
    for (uint8_t tag = 8; tag <= 11; ++tag) EXPECT_EQ(Deliver(render, tag, tag * 10), S_OK);
    for (int tag = 1; tag <= 11; ++tag) EXPECT_EQ(TakeTag(render), tag);
}

// However long the worker waits for the other stream, the queue holds at
// most the ceiling and one more: the next delivery waits.
TEST(SampleRenderQueue, GrowQueueStopsAtTheCeiling) {
    CSampleRender render;
    ConnectAndRun(render, kModeVideo);
    // However many times GrowQueue is called, the limit stops at kQueueCeiling, so kQueueCeiling +
    // 1 deliveries go straight in and the next one waits.
    for (int poll = 0; poll < 100; ++poll) EXPECT_EQ(render.GrowQueue(), S_OK);
    for (uint32_t tag = 1; tag <= kQueueCeiling + 1; ++tag)
        ASSERT_EQ(Deliver(render, static_cast<uint8_t>(tag), tag * 10), S_OK);
    PendingDelivery next(render, static_cast<uint8_t>(kQueueCeiling + 2));
    EXPECT_TRUE(StillWaitingAfterAWhile(next));
    // Taking one sample frees a place under the ceiling and releases the waiting delivery.
    EXPECT_EQ(TakeTag(render), 1);
    EXPECT_EQ(next.Finish(), S_OK);
}

// Each of these releases a delivery that waits for room; its sample is
// dropped, the queue keeps what it had, and later deliveries are dropped.
struct ReleaseCase {
    const char* name;
    std::function<void(CSampleRender&)> release;
    // What Receive returns for a delivery made after the release.
    HRESULT laterDelivery;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class SampleRenderRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(SampleRenderRelease, WaitingDeliveryReturnsAndIsDropped) {
    CSampleRender render;
    ConnectAndRun(render, kModeVideo);
    FillToLimit(render);
    PendingDelivery seventh(render, 7);
    EXPECT_TRUE(StillWaitingAfterAWhile(seventh));

    // Called from the test thread while the seventh delivery is blocked in Receive; that delivery
    // must return S_OK without its sample being queued.
    GetParam().release(render);
    EXPECT_EQ(seventh.Finish(), S_OK);
    EXPECT_EQ(Deliver(render, 8, 80), GetParam().laterDelivery);

    for (int tag = 1; tag <= 6; ++tag) EXPECT_EQ(TakeTag(render), tag);
    HRESULT hr = S_OK;
    EXPECT_EQ(TakeTag(render, &hr), -1);
    // In all three cases, Pause included, the six queued samples come out and the drained queue
    // then reports S_FALSE.
    EXPECT_EQ(hr, S_FALSE);
}

// SetEnded and Pause leave later deliveries returning S_OK and dropped, while Stop makes them fail
// with E_FAIL, as in the state test below; each name becomes the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(
    Actions, SampleRenderRelease,
    ::testing::Values(ReleaseCase{"SetEnded", [](CSampleRender& r) { r.SetEnded(); }, S_OK},
                      ReleaseCase{"Pause", [](CSampleRender& r) { r.Pause(); }, S_OK},
                      ReleaseCase{"Stop", [](CSampleRender& r) { r.Stop(); }, E_FAIL}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SampleRenderQueue, EndOfStreamDrainsInArrivalOrderThenSaysNoMore) {
    CSampleRender render;
    ConnectAndRun(render, kModeAudio);
    for (uint8_t tag = 1; tag <= 3; ++tag) ASSERT_EQ(Deliver(render, tag, tag), S_OK);
    // EndOfStream keeps the three queued samples; each comes out with the start and stop Deliver
    // gave it, tag and tag + 1, and its four bytes.
    EXPECT_EQ(render.GetPin(0)->EndOfStream(), S_OK);
    for (int tag = 1; tag <= 3; ++tag) {
        SamplePtr sample;
        ASSERT_EQ(render.GetSample(&sample), S_OK);
        int64_t start = -1, stop = -1;
        sample->GetTime(&start, &stop);
        EXPECT_EQ(start, tag);
        EXPECT_EQ(stop, tag + 1);
        EXPECT_EQ(sample->GetActualDataLength(), 4);
    }
    for (int i = 0; i < 2; ++i) {
        SamplePtr sample;
        // Every read after the drain returns S_FALSE and leaves the out pointer null.
        EXPECT_EQ(render.GetSample(&sample), S_FALSE);
        EXPECT_EQ(sample, nullptr);
    }
    // Nothing is taken in after the end.
    EXPECT_EQ(Deliver(render, 9, 9), S_OK);
    EXPECT_EQ(TakeTag(render), -1);
}

TEST(SampleRenderQueue, EmptyQueueBeforeTheEndIsNotReadyEveryTime) {
    CSampleRender render;
    ConnectAndRun(render, kModeVideo);
    for (int i = 0; i < 3; ++i) {
        SamplePtr sample;
        EXPECT_EQ(render.GetSample(&sample), SAMPLE_NOT_READY);
    }
    // A null out pointer is E_POINTER, even on an empty queue.
    EXPECT_EQ(render.GetSample(nullptr), E_POINTER);
}

TEST(SampleRenderQueue, StopKeepsQueuedSamples) {
    CSampleRender render;
    ConnectAndRun(render, kModeVideo);
    for (uint8_t tag = 1; tag <= 4; ++tag) ASSERT_EQ(Deliver(render, tag, tag), S_OK);
    // Stop changes the state but keeps the queued samples; once they are taken, the stopped
    // renderer reports S_FALSE rather than SAMPLE_NOT_READY.
    EXPECT_EQ(render.Stop(), S_OK);
    EXPECT_EQ(render.GetState(), FilterState::kStopped);
    for (int tag = 1; tag <= 4; ++tag) EXPECT_EQ(TakeTag(render), tag);
    HRESULT hr = S_OK;
    TakeTag(render, &hr);
    EXPECT_EQ(hr, S_FALSE);
}

TEST(SampleRenderState, DeliveriesFollowTheFilterState) {
    CSampleRender render;
    render.SetMode(kModeVideo);
    MediaType mt = PictureType();
    ASSERT_EQ(render.GetPin(0)->ReceiveConnection(&mt), S_OK);

    // Before any Pause or Run, delivery fails with E_FAIL.
    EXPECT_EQ(Deliver(render, 1, 1), E_FAIL);  // never started
    render.Pause();
    // While paused the delivery returns S_OK but is dropped, so tag 2 never comes out.
    EXPECT_EQ(Deliver(render, 2, 2), S_OK);    // paused: dropped
    render.Run();
    EXPECT_EQ(Deliver(render, 3, 3), S_OK);    // running: queued
    render.Stop();
    EXPECT_EQ(Deliver(render, 4, 4), E_FAIL);
    // Run works straight from stopped, with no Pause first.
    render.Run();  // straight from stopped
    EXPECT_EQ(Deliver(render, 5, 5), S_OK);

    EXPECT_EQ(TakeTag(render), 3);
    EXPECT_EQ(TakeTag(render), 5);
    HRESULT hr = S_OK;
    TakeTag(render, &hr);
    // Only the samples delivered while running, 3 and 5, were queued; nothing ended the stream, so
    // the empty queue is SAMPLE_NOT_READY.
    EXPECT_EQ(hr, SAMPLE_NOT_READY);
}

TEST(SampleRenderState, EndedFlagCanBeClearedAgain) {
    CSampleRender render;
    ConnectAndRun(render, kModeAudio);
    render.SetEnded();
    // While ended, the S_OK delivery is dropped; after ClearEnded deliveries queue again, so tag 2
    // is the first sample out.
    EXPECT_EQ(Deliver(render, 1, 1), S_OK);
    render.ClearEnded();
    EXPECT_EQ(Deliver(render, 2, 2), S_OK);
    EXPECT_EQ(TakeTag(render), 2);
}

TEST(SampleRenderState, UnconnectedPinRefusesSamples) {
    CSampleRender render;
    render.Run();
    // Without a connection type the pin refuses the sample even while running. The filter has one
    // pin: index 0 gives it and index 1 gives null.
    EXPECT_NE(Deliver(render, 1, 1), S_OK);
    EXPECT_EQ(render.GetPinCount(), 1);
    EXPECT_NE(render.GetPin(0), nullptr);
    EXPECT_EQ(render.GetPin(1), nullptr);
}

TEST(SampleRenderState, DisconnectStopsAndClearsTheType) {
    CSampleRender render;
    ConnectAndRun(render, kModeVideo);
    CSampleRenderInputPin* pin = render.GetPin(0);
    EXPECT_TRUE(pin->IsConnected());
    // Disconnect also stops the filter and resets the connection type to kNone; a second
    // Disconnect returns S_FALSE, as nothing is connected.
    EXPECT_EQ(pin->Disconnect(), S_OK);
    EXPECT_FALSE(pin->IsConnected());
    EXPECT_EQ(render.GetState(), FilterState::kStopped);
    MediaType mt;
    pin->ConnectionMediaType(&mt);
    EXPECT_EQ(mt.majortype, MajorType::kNone);
    EXPECT_EQ(mt.subtype, SubType::kNone);
    EXPECT_EQ(pin->Disconnect(), S_FALSE);
}

TEST(SampleRenderState, GetMediaTypeCopiesTheConnectionType) {
    CSampleRender render;
    render.SetMode(kModeVideo);
    MediaType offered = PictureType(SubType::kRGB32, FormatType::kVideoInfo);
    ASSERT_EQ(render.GetPin(0)->ReceiveConnection(&offered), S_OK);
    MediaType copy;
    EXPECT_EQ(render.GetMediaType(&copy), S_OK);
    // The copy equals the offered type, format block included.
    EXPECT_EQ(copy, offered);
    EXPECT_EQ(render.GetMediaType(nullptr), E_POINTER);
}

TEST(SampleRenderState, TypeChangeInTheStream) {
    CSampleRender render;
    ConnectAndRun(render, kModeVideo);
    std::vector<uint8_t> bytes(4, 1);
    MediaType accepted = PictureType(SubType::kRGB32, FormatType::kVideoInfo);
    // A sample may carry a new media type; one the pin accepts lets the sample be queued, while
    // GetMediaType keeps reporting the connection type, YV12.
    InputSample s{bytes, 0, 1, &accepted};
    EXPECT_EQ(render.GetPin(0)->Receive(s), S_OK);  // queued; the connection type stays
    MediaType kept;
    render.GetMediaType(&kept);
    EXPECT_EQ(kept.subtype, SubType::kYV12);

    MediaType refused = PictureType(SubType::kRGB24, FormatType::kVideoInfo);
    s.mediaType = &refused;
    // A refused type returns VFW_E_INVALIDMEDIATYPE and ends the stream: the earlier sample still
    // comes out, then S_FALSE.
    EXPECT_EQ(render.GetPin(0)->Receive(s), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(TakeTag(render), 1);
    HRESULT hr = S_OK;
    TakeTag(render, &hr);
    EXPECT_EQ(hr, S_FALSE);  // the refused change ended the stream
}

// One offer: the mode set before it, the type offered, and the HRESULT expected from both
// CheckMediaType and ReceiveConnection.
struct TypeCase {
    const char* name;
    int32_t mode;
    MediaType type;
    HRESULT expected;
};

// Keeps every type field but empties the format variant, so the offer has no format block.
MediaType WithoutFormat(MediaType mt) {
    mt.format = std::monostate{};
    return mt;
}

MediaType WithMajor(MediaType mt, MajorType major) {
    mt.majortype = major;
    return mt;
}

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class SampleRenderTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(SampleRenderTypes, CheckMediaType) {
    CSampleRender render;
    render.SetMode(GetParam().mode);
    CSampleRenderInputPin* pin = render.GetPin(0);
    // CheckMediaType and ReceiveConnection must agree on each offer, and only an accepted one
    // leaves the pin connected.
    EXPECT_EQ(pin->CheckMediaType(&GetParam().type), GetParam().expected);
    EXPECT_EQ(pin->ReceiveConnection(&GetParam().type), GetParam().expected);
    EXPECT_EQ(pin->IsConnected(), GetParam().expected == S_OK);
}

// Video mode accepts the YV12, YUYV and RGB32 rows with the format types they are paired with, and
// refuses YUY2, RGB24, a wave format block, a missing block, a sound type and a non-video major
// type. Sound mode accepts integer samples with the PCM or extensible tag and 32-bit float samples
// with the float or extensible tag; 16-bit float, a float subtype without float samples, tag 3
// with the PCM subtype, a missing block and a picture type are refused.
INSTANTIATE_TEST_SUITE_P(
    Offers, SampleRenderTypes,
    ::testing::Values(
        TypeCase{"VideoYV12Info2", kModeVideo, PictureType(SubType::kYV12, FormatType::kVideoInfo2), S_OK},
        TypeCase{"VideoYUYVMpeg2", kModeVideo, PictureType(SubType::kYUYV, FormatType::kMPEG2Video), S_OK},
        TypeCase{"VideoRGB32Info", kModeVideo, PictureType(SubType::kRGB32, FormatType::kVideoInfo), S_OK},
        TypeCase{"VideoYV12Mpeg1", kModeVideo, PictureType(SubType::kYV12, FormatType::kMPEGVideo), S_OK},
        TypeCase{"VideoYUY2", kModeVideo, PictureType(SubType::kYUY2), E_INVALIDARG},
        TypeCase{"VideoRGB24", kModeVideo, PictureType(SubType::kRGB24), E_INVALIDARG},
        TypeCase{"VideoWaveFormat", kModeVideo, PictureType(SubType::kYV12, FormatType::kWaveFormatEx), E_INVALIDARG},
        TypeCase{"VideoNoFormatBlock", kModeVideo, WithoutFormat(PictureType()), E_INVALIDARG},
        TypeCase{"VideoModeGivenSound", kModeVideo, SoundType(), E_INVALIDARG},
        TypeCase{"VideoWrongMajor", kModeVideo, WithMajor(PictureType(), MajorType::kAudio), E_INVALIDARG},
        TypeCase{"SoundPcm", kModeAudio, SoundType(kWaveFormatPcm), S_OK},
        TypeCase{"SoundExtensible", kModeAudio, SoundType(kWaveFormatExtensible), S_OK},
        TypeCase{"SoundFloat", kModeAudio, FloatSoundType(kWaveFormatIeeeFloat, 32), S_OK},
        TypeCase{"SoundFloatExtensible", kModeAudio, FloatSoundType(kWaveFormatExtensible, 32), S_OK},
        TypeCase{"SoundFloat16Bits", kModeAudio, FloatSoundType(kWaveFormatIeeeFloat, 16), E_INVALIDARG},
        TypeCase{"SoundFloatSubtypeIntegerSamples", kModeAudio, SoundType(3, SubType::kIEEEFloat), E_INVALIDARG},
        TypeCase{"SoundPcmSubtypeFloatTag", kModeAudio, SoundType(3), E_INVALIDARG},
        TypeCase{"SoundNoFormatBlock", kModeAudio, WithoutFormat(SoundType()), E_INVALIDARG},
        TypeCase{"SoundModeGivenPicture", kModeAudio, PictureType(), E_INVALIDARG}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SampleRenderTypes, NoTypeIsAPointerError) {
    CSampleRender render;
    // A null type is E_POINTER, even with no mode set.
    EXPECT_EQ(render.GetPin(0)->CheckMediaType(nullptr), E_POINTER);
}

TEST(SampleRenderWait, WaitReturnsWhenASampleComesOrTheStreamEnds) {
    CSampleRender render;
    ConnectAndRun(render, kModeVideo);
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Deliver(render, 1, 1);
        render.GetPin(0)->EndOfStream();
    });
    // However the waits fall, the sample and then the end are seen.
    SamplePtr sample;
    HRESULT hr;
    // WaitForSample only bounds each wait at 10 ms; the loop calls GetSample again either way, so
    // it does not matter whether a wait ended by timeout or because a sample or the end came.
    while ((hr = render.GetSample(&sample)) == SAMPLE_NOT_READY)
        render.WaitForSample(std::chrono::milliseconds(10));
    EXPECT_EQ(hr, S_OK);
    while ((hr = render.GetSample(&sample)) == SAMPLE_NOT_READY)
        render.WaitForSample(std::chrono::milliseconds(10));
    EXPECT_EQ(hr, S_FALSE);
    producer.join();
}

// A producer running far ahead of a slow consumer: every sample arrives
// once, in order, and the queue never holds more than the limit allows.
TEST(SampleRenderWait, ProducerAndConsumerOnTwoThreads) {
    CSampleRender render;
    ConnectAndRun(render, kModeAudio);
    constexpr int kCount = 300;
    std::thread producer([&] {
        // The producer delivers without pause and blocks whenever the queue is full; the byte tags
        // wrap at 256, but the start times run 0 to 299.
        for (int i = 0; i < kCount; ++i) Deliver(render, static_cast<uint8_t>(i), i);
        render.GetPin(0)->EndOfStream();
    });
    int next = 0;
    for (;;) {
        SamplePtr sample;
        HRESULT hr = render.GetSample(&sample);
        if (hr == SAMPLE_NOT_READY) {
            render.WaitForSample(std::chrono::milliseconds(10));
            continue;
        }
        if (hr != S_OK) break;
        int64_t start = -1;
        sample->GetTime(&start, nullptr);
        // Start times coming out as 0, 1, 2 and so on show that no sample was lost, repeated or
        // reordered.
        EXPECT_EQ(start, next);
        ++next;
    }
    producer.join();
    EXPECT_EQ(next, kCount);
}

}  // namespace

TEST(SampleRenderQueue, AHandedOverBlockIsQueuedWithoutACopyAndComesBackForReuse) {
    CSampleRender render;
    ConnectAndRun(render, kModeVideo);
    std::vector<uint8_t> block(4096, 7);
    const uint8_t* address = block.data();
    InputSample sample;
    // owned points at the sender's vector; Receive takes over its storage instead of copying,
    // which leaves block empty.
    sample.owned = &block;
    sample.start = 10;
    ASSERT_EQ(render.GetPin(0)->Receive(sample), S_OK);
    EXPECT_TRUE(block.empty());  // the sender's buffer is free at once

    SamplePtr taken;
    ASSERT_EQ(render.GetSample(&taken), S_OK);
    const uint8_t* data = nullptr;
    taken->GetPointer(&data);
    // The sample's data is the very memory the sender filled.
    EXPECT_EQ(data, address);
    EXPECT_EQ(taken->GetActualDataLength(), 4096);
    EXPECT_EQ(data[4095], 7);

    // TakeBuffer returns an empty vector while a taken sample still uses the block; once that
    // sample is released it returns the same storage a single time, so the sender can fill it
    // again.
    EXPECT_EQ(render.TakeBuffer().capacity(), 0u);  // still in use
    taken.reset();
    std::vector<uint8_t> reused = render.TakeBuffer();
    EXPECT_EQ(reused.data(), address);
    EXPECT_EQ(render.TakeBuffer().capacity(), 0u);  // handed out once only
}

TEST(SampleRenderQueue, ADecodedPictureIsQueuedAsAReferenceAndPackedOnlyWhenAskedFor) {
    CSampleRender render;
    ConnectAndRun(render, kModeVideo);
    // A decoder's picture: rows padded past the width, planes apart.
    media::FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 40;
    frame->height = 20;
    ASSERT_EQ(av_frame_get_buffer(frame.get(), 64), 0);
    ASSERT_GT(frame->linesize[0], 40);
    // Every byte of each row, padding included, gets a value that differs by plane and row, so
    // padding or plane mix-ups in the packed output would show in the final comparison.
    for (int plane = 0; plane < 3; ++plane)
        for (int row = 0; row < (plane == 0 ? 20 : 10); ++row)
            for (int x = 0; x < frame->linesize[plane]; ++x)
                frame->data[plane][row * frame->linesize[plane] + x] =
                    static_cast<uint8_t>(plane * 80 + (x * 3 + row) % 70);

    PicturePacker packer;
    // Init with YV12, 40 by 20 and frame duration 400000 sets the size a frame must match to be
    // shared.
    ASSERT_TRUE(packer.Init(SubType::kYV12, 40, 20, 400000));
    ASSERT_TRUE(packer.Shareable(*frame));
    std::vector<uint8_t> packed;
    // Pack gives the contiguous YV12 bytes the sample's own bytes are compared with at the end.
    ASSERT_TRUE(packer.Pack(*frame, &packed));

    const uint8_t* luma = frame->data[0];
    const uint8_t* v = frame->data[2];
    InputSample sample;
    // The sample carries the decoded frame rather than bytes; the sender drops its own reference
    // right after Receive and the planes are still read later, so the queued sample holds a
    // reference of its own.
    sample.picture = frame.get();
    sample.start = 10;
    ASSERT_EQ(render.GetPin(0)->Receive(sample), S_OK);
    av_frame_unref(frame.get());  // the sender lets its own reference go

    SamplePtr taken;
    ASSERT_EQ(render.GetSample(&taken), S_OK);
    media::Yv12PlaneView planes;
    ASSERT_TRUE(taken->GetPlanes(&planes));
    // GetPlanes gives the frame's own plane pointers, luma and V plane alike.
    EXPECT_EQ(planes.y, luma);  // not copied
    EXPECT_EQ(planes.v, v);
    // 40 * 20 luma bytes plus two 20 * 10 chroma planes is 800 + 400 = 1200, the length without
    // row padding.
    EXPECT_EQ(taken->GetActualDataLength(), 40 * 20 * 3 / 2);
    const uint8_t* data = nullptr;
    // GetPointer is where contiguous bytes are produced, and they equal the packer's output.
    ASSERT_EQ(taken->GetPointer(&data), S_OK);
    EXPECT_EQ(std::vector<uint8_t>(data, data + packed.size()), packed);
}

TEST(SampleRenderQueue, OnlyPlanarPicturesOfTheAnnouncedSizeGoAsTheyStand) {
    struct Case {
        AVPixelFormat format;
        int width, height;
        bool shareable;
    };
    PicturePacker packer;
    ASSERT_TRUE(packer.Init(SubType::kYV12, 40, 20, 400000));
    // Only YUV420P at exactly the announced 40 by 20 is shareable; a width of 42, the full-range
    // YUVJ420P and 4:2:2 are not.
    for (const Case& c : {Case{AV_PIX_FMT_YUV420P, 40, 20, true}, Case{AV_PIX_FMT_YUV420P, 42, 20, false},
                          Case{AV_PIX_FMT_YUVJ420P, 40, 20, false}, Case{AV_PIX_FMT_YUV422P, 40, 20, false}}) {
        media::FramePtr frame(av_frame_alloc());
        frame->format = c.format;
        frame->width = c.width;
        frame->height = c.height;
        // Alignment 0 lets FFmpeg pick its default.
        ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
        EXPECT_EQ(packer.Shareable(*frame), c.shareable) << av_get_pix_fmt_name(c.format) << " " << c.width;
    }
    // A packed layout is never shared.
    PicturePacker packed;
    // With a packed YUYV output even a matching YUYV422 frame is not shared.
    ASSERT_TRUE(packed.Init(SubType::kYUYV, 40, 20, 400000));
    media::FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUYV422;
    frame->width = 40;
    frame->height = 20;
    ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    EXPECT_FALSE(packed.Shareable(*frame));
}
