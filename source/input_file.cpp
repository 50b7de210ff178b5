/*
 * Classifies a path with stat, which follows symbolic links, and turns every kind other than a
 * regular file into a failure that carries an errno code and a text for the user.
 */
#include "source/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace source {

std::string SystemErrorText(int error) { return std::generic_category().message(error); }

media::Result InputFileRefusal(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // errno is copied at once, before building the message can change it.
        const int error = errno;
        return media::Result::Failure(error, SystemErrorText(error));
    }
    if (S_ISREG(st.st_mode)) return media::Result::Ok();
    if (S_ISDIR(st.st_mode)) return media::Result::Failure(EISDIR, "a folder, not a file");
    if (S_ISFIFO(st.st_mode)) return media::Result::Failure(EINVAL, "a named pipe, not a regular file");
    if (S_ISSOCK(st.st_mode)) return media::Result::Failure(EINVAL, "a socket, not a regular file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return media::Result::Failure(EINVAL, "a device, not a regular file");
    return media::Result::Failure(EINVAL, "not a regular file");
}

}  // namespace source
