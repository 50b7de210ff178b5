#include <cstdio>

#include "settings/settings_file.h"

int main() {
    const settings::DeviceProfile& profile = settings::ActiveProfile();
    std::filesystem::path file = settings::SettingsFilePath(profile, settings::ExecutableDir());
    settings::ConversionSettings s =
        settings::LoadSettings(profile, file, settings::DocumentsFolder());
    std::printf("%s: settings %s, output folder %s\n", profile.programName, file.c_str(),
                s.outputFolder.c_str());
    return 0;
}
