/*
 * Lists what discs hold, title by title: number, length, chapter count, the languages of sound and
 * subtitle streams, and whether the default or the episode title choice picks it. ListTitles reads
 * each input as a disc and writes either its listing, prefixed by the escaped path, or a failure
 * line, and returns 1 if any input could not be read.
 */
#include "cli/title_list.h"

#include "batch/disc_rows.h"
#include "batch/escaped_name.h"
#include "cli/result_line.h"
#include "disc/title_choice.h"
#include "media/language_codes.h"

namespace cli {

namespace {

std::string Languages(const std::vector<media::TitleStream>& streams) {
    std::string text;
    for (const media::TitleStream& stream : streams) {
        // A tag with no known language code shows as "und", so each stream still takes a place in
        // the list.
        const std::string code = media::LanguageOfTag(stream.language).value_or("und");
        text += (text.empty() ? "" : ", ") + code;
    }
    return text;
}

}  // namespace

std::string TitleListing(const disc::Disc& disc) {
    std::string text = engine::EscapedName(disc.name) + "\n";
    // Both choices are made once per disc, before the loop; a choice that fails marks no title at
    // all.
    const media::ResultOr<std::vector<int32_t>> main = disc::ChooseTitles(disc.titles, {}, disc::TitleLimitsOfEnvironment());
    const media::ResultOr<std::vector<int32_t>> episodes = disc::ChooseTitles(
        disc.titles, {disc::TitleSelection::Kind::Episodes, {}}, disc::TitleLimitsOfEnvironment());
    for (const media::DiscTitle& title : disc.titles) {
        const size_t chapters = title.chapters.size();
        text += "  " + std::to_string(title.number) + "  " + engine::LengthText(title.duration) + "  " +
                std::to_string(chapters) + (chapters == 1 ? " chapter" : " chapters");
        if (!title.sound.empty()) text += "  sound " + Languages(title.sound);
        if (!title.subtitles.empty()) text += "  subtitles " + Languages(title.subtitles);
        auto in = [&](const media::ResultOr<std::vector<int32_t>>& chosen) {
            return chosen.ok() && std::find(chosen.value.begin(), chosen.value.end(), title.number) != chosen.value.end();
        };
        if (in(main)) text += "  main";
        // A choice of a single episode marks nothing as episode, so only discs with two or more
        // episodes show the mark.
        if (in(episodes) && episodes.value.size() > 1) text += "  episode";
        text += "\n";
    }
    return text;
}

int ListTitles(const std::vector<std::string>& files, std::ostream& out, std::ostream& errors) {
    int status = 0;
    for (const std::string& file : files) {
        const media::ResultOr<disc::Disc> disc = disc::ReadDisc(file);
        if (!disc.ok()) {
            errors << FailureLine(file, disc.result.reason) << "\n";
            // One unreadable input sets the status to 1, but the remaining files are still listed.
            status = 1;
            continue;
        }
        out << engine::EscapedName(file) << ": " << TitleListing(disc.value);
    }
    return status;
}

}  // namespace cli
