// Writes the manual pages of both command-line programs into a folder:
//   cli_manual_pages OUTDIR VERSION
#include <fstream>
#include <iostream>

#include "cli/help_text.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: cli_manual_pages OUTDIR VERSION\n";
        return 2;
    }
    for (const settings::DeviceProfile* profile : {&settings::IpodProfile(), &settings::PspProfile()}) {
        const std::string file = std::string(argv[1]) + "/" + profile->programName + "-cli.1";
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << cli::ManualPage(*profile, argv[2]);
        out.close();
        if (!out) {
            std::cerr << "cannot write " << file << "\n";
            return 1;
        }
    }
    return 0;
}
