#include <cstdio>
#include <cstring>

#include "settings/settings.h"

int main(int argc, char** argv) {
    const settings::DeviceProfile& profile = settings::ActiveProfile();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s-cli %s\n", profile.programName, PELICAST_VERSION);
            return 0;
        }
    }
    std::fprintf(stderr, "usage: %s-cli [options] FILE|FOLDER...\n", profile.programName);
    return 2;
}
