#include "signin_fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <support/errno_text.hpp>

#include "signin/dir.hpp"

namespace signin::detail {

support::Expected<support::UniqueFd, std::string> open_signin_dir(const std::filesystem::path& dir) {
    const bool shared_temp = dir == temp_signin_dir();
    const char* name = dir.empty() ? "." : dir.c_str();
    support::UniqueFd fd(::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (shared_temp ? O_NOFOLLOW : 0)));
    if (!fd.valid()) {
        int err = errno;
        if (shared_temp && err == ELOOP) {
            return support::Unexpected(std::string("the sign-in directory is a symbolic link"));
        }
        return support::Unexpected(support::errno_text(err));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return support::Unexpected(support::errno_text(errno));
    if (shared_temp && st.st_uid != ::geteuid()) {
        return support::Unexpected(std::string("the sign-in directory belongs to another user"));
    }
    return fd;
}

}  // namespace signin::detail
