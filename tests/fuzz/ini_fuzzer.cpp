// Fuzzes the settings-file reader: any bytes must parse, every lookup must
// be safe, and writing the parsed file back must be stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    settings::IniFile ini = settings::IniFile::Parse(text);
    (void)ini.GetInt("VideoSettings", "Width", 320);
    (void)ini.GetString("OtherSettings", "OutputFolder");
    ini.Set("VideoSettings", "Width", "368");
    ini.OrderKeys("VideoSettings", {"Format", "Width"});
    if (ini.GetInt("videosettings", "WIDTH", -1) != 368) std::abort();

    // Serialising is a fixed point after one round.
    std::string once = ini.Serialize();
    std::string twice = settings::IniFile::Parse(once).Serialize();
    if (once != twice) std::abort();
    return 0;
}
