/*
 * Converts the track settings to and from their text forms: comma lists of language codes and
 * subtitle mode names. ForEachItem splits text on commas and trims blanks and tabs from each item.
 * LanguageList and IsLanguageList judge each item through media::Iso6392Code. Mode texts map to
 * SubtitleMode by their position in kSubtitleModeTexts.
 */
#include "settings/track_settings.h"

#include <algorithm>

#include "media/language_codes.h"

namespace settings {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

template <typename Each>
void ForEachItem(std::string_view text, Each each) {
    // Empty text gives no items, and a trailing comma adds none ("a," gives "a"), but a leading or
    // doubled comma hands an empty item to `each`.
    while (!text.empty()) {
        const size_t comma = text.find(',');
        each(Trimmed(text.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

std::vector<std::string> LanguageList(std::string_view text) {
    std::vector<std::string> codes, languages;
    ForEachItem(text, [&](std::string_view item) {
        const std::optional<std::string> language = media::Iso6392Code(item);
        // Repeats are judged by the code Iso6392Code returns, so in "jpn,JPN" only the first is
        // kept; the stored code is the item as written, in lower case.
        if (!language || std::find(languages.begin(), languages.end(), *language) != languages.end()) return;
        languages.push_back(*language);
        codes.push_back(media::LowerCase(item));
    });
    return codes;
}

bool IsLanguageList(std::string_view text) {
    bool all = true;
    ForEachItem(text, [&](std::string_view item) { all = all && media::Iso6392Code(item).has_value(); });
    return all;
}

std::string LanguageListText(const std::vector<std::string>& languages) {
    std::string text;
    // Puts a comma between codes and none before the first.
    for (const std::string& code : languages) text += (text.empty() ? "" : ",") + code;
    return text;
}

std::optional<media::SubtitleMode> SubtitleModeOf(std::string_view text) {
    const std::string lower = media::LowerCase(Trimmed(text));
    for (size_t i = 0; i < kSubtitleModeTexts.size(); ++i)
        if (media::LowerCase(kSubtitleModeTexts[i]) == lower) return static_cast<media::SubtitleMode>(i);
    return std::nullopt;
}

const char* SubtitleModeText(media::SubtitleMode mode) {
    const auto i = static_cast<size_t>(mode);
    // A value outside the list writes as "None".
    return i < kSubtitleModeTexts.size() ? kSubtitleModeTexts[i] : kSubtitleModeTexts[0];
}

media::TrackPreferences TrackPreferencesOf(const ConversionSettings& s) {
    return {s.audioLanguage, s.subtitles, s.subtitleLanguage};
}

}  // namespace settings
