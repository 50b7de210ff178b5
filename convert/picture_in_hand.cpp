/*
 * Holds one source picture between taking it and converting it, so that a picture is converted
 * only when a slot first shows it. Take reads the next picture and keeps it either as the
 * decoder's YV12 planes or as one block, which is padded with zeros in its own buffer when it is
 * short. Convert turns the picture into the encoder's format once. Raw fetches the block pointer
 * from the held sample only when it is asked for.
 */
#include "convert/picture_in_hand.h"

#include <cstring>
#include <new>

namespace engine {

bool PictureInHand::Take(source::MediaSource& source, const SourcePictures& format) {
    source::SamplePtr next;
    int64_t start = 0;
    const int32_t n = source.ReadPicture(&next, &start);
    if (n <= 0) return false;
    // Planes are kept only for a YV12 picture of exactly the expected size whose sample hands them
    // over; any other picture is read as one block.
    planesHeld_ = format.layout == media::PictureLayout::Yv12 && n == format.bytes && next->GetPlanes(&planes_);
    const uint8_t* data = nullptr;
    if (planesHeld_) {
        raw_ = nullptr;
    } else if (source::Failed(next->GetPointer(&data))) {
        return false;
    } else if (n >= format.bytes) {
        raw_ = data;
    } else {
        // A short picture is made whole with zero bytes.
        if (copy_.size() != static_cast<size_t>(format.bytes) && !copy_.Assign(static_cast<size_t>(format.bytes)))
            throw std::bad_alloc();
        std::memcpy(copy_.data(), data, static_cast<size_t>(n));
        std::memset(copy_.data() + n, 0, static_cast<size_t>(format.bytes - n));
        raw_ = copy_.data();
    }
    held_ = std::move(next);
    time_ = start;
    pending_ = true;
    return true;
}

const uint8_t* PictureInHand::Raw() {
    // After a planar take raw_ is null, so the block pointer is asked of the held sample only
    // here, when someone needs it.
    if (raw_ == nullptr && held_ && source::Failed(held_->GetPointer(&raw_))) raw_ = nullptr;
    return raw_;
}

void PictureInHand::Convert(codec::PictureConverter& converter, const SourcePictures& format) {
    if (!pending_) return;
    pending_ = false;
    bytes_ = planesHeld_ ? converter.ConvertPlanes(planes_, &converted_)
                         : converter.Convert(raw_, static_cast<int32_t>(format.rowBytes), &converted_);
    if (planesHeld_) {
        // The converted picture lies in the converter's own buffers: the
        // decoder's picture can go back to it now.
        held_.reset();
        raw_ = nullptr;
        planesHeld_ = false;
    }
}

}  // namespace engine
