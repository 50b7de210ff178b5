#include "source/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace source {

std::string SystemErrorText(int error) { return std::generic_category().message(error); }

std::optional<std::string> InputFileRefusal(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return SystemErrorText(errno);
    if (S_ISREG(st.st_mode)) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (S_ISFIFO(st.st_mode)) return "a named pipe, not a regular file";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a regular file";
    return "not a regular file";
}

}  // namespace source
