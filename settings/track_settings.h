// The settings of which tracks to use: the preferred sound and subtitle
// languages (ISO 639-2 codes, as in "jpn,eng") and the subtitle mode, in
// the forms the settings file and the command line write them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/track_choice.h"
#include "settings/settings.h"

namespace settings {

// The ISO 639-2 codes of a comma-separated list, in lower case and in their
// order; codes that are not ISO 639-2 codes, and repeats of a language, are
// dropped ("JPN, xx, eng" -> jpn, eng).
std::vector<std::string> LanguageList(std::string_view text);
// Whether every item of the list is an ISO 639-2 code (an empty list is).
bool IsLanguageList(std::string_view text);
// "jpn,eng".
std::string LanguageListText(const std::vector<std::string>& languages);

// The modes as the settings file and the command line write them.
inline constexpr std::array<const char*, 3> kSubtitleModeTexts = {"None", "Forced", "Burn"};
// A mode from its text, in any letter case.
std::optional<media::SubtitleMode> SubtitleModeOf(std::string_view text);
const char* SubtitleModeText(media::SubtitleMode mode);

// What every file's conversion is asked to use.
media::TrackPreferences TrackPreferencesOf(const ConversionSettings& s);

}  // namespace settings
