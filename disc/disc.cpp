/*
 * Turns a path into a Disc: FindDisc locates it, Blu-ray is refused, ReadDvdTitles supplies the
 * titles, and the name is an image's volume label or else the place's name, passed through
 * DiscTitleName.
 */
#include "disc/disc.h"

#include <cerrno>

#include "disc/dvd_titles.h"

namespace disc {

media::ResultOr<Disc> ReadDisc(const std::string& path) {
    const std::optional<DiscPlace> place = FindDisc(path);
    if (!place) return {media::Result::Failure(EINVAL, "not a disc")};
    if (place->kind == DiscKind::BluRay) return {media::Result::Failure(ENOTSUP, "Blu-ray discs cannot be read")};
    Disc disc;
    disc.place = *place;
    media::ResultOr<std::vector<media::DiscTitle>> titles = ReadDvdTitles(place->root);
    if (!titles.ok()) return {titles.result};
    disc.titles = std::move(titles.value);
    // Only an image has its label read; a folder's stays empty, so its folder name is used.
    const std::string label = place->image ? DvdVolumeLabel(place->root) : std::string();
    disc.name = DiscTitleName(label.empty() ? place->name : label);
    return {media::Result::Ok(), std::move(disc)};
}

const media::DiscTitle* TitleNumbered(const Disc& disc, int32_t number) {
    for (const media::DiscTitle& title : disc.titles)
        if (title.number == number) return &title;
    return nullptr;
}

}  // namespace disc
