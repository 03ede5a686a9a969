#include "signin_fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "signin/dir.hpp"

namespace signin::detail {

std::string errno_text(int err) {
    char buffer[256];
    // GNU strerror_r: returns a pointer that may or may not be `buffer`.
    const char* text = ::strerror_r(err, buffer, sizeof buffer);
    return text;
}

namespace {

bool names_directory(const std::filesystem::path& dir) {
    struct stat st{};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0 on success, else the errno of the failing mkdir.
int make_dirs_errno(const std::filesystem::path& dir, int depth) {
    if (dir.empty()) return 0;
    if (::mkdir(dir.c_str(), 0777) == 0) return 0;
    int err = errno;
    if (err == EEXIST) return names_directory(dir) ? 0 : EEXIST;
    if (err != ENOENT || depth > 4096) return err;
    std::filesystem::path parent = dir.parent_path();
    if (parent.empty() || parent == dir) return err;
    if (int parent_err = make_dirs_errno(parent, depth + 1); parent_err != 0) return parent_err;
    if (::mkdir(dir.c_str(), 0777) == 0) return 0;
    err = errno;
    if (err == EEXIST && names_directory(dir)) return 0;
    return err;
}

}  // namespace

support::Status<std::string> make_dirs(const std::filesystem::path& dir) {
    if (int err = make_dirs_errno(dir, 0); err != 0) return support::Unexpected(errno_text(err));
    return support::Unit{};
}

support::Expected<UniqueFd, std::string> open_signin_dir(const std::filesystem::path& dir) {
    const bool shared_temp = dir == temp_signin_dir();
    const char* name = dir.empty() ? "." : dir.c_str();
    UniqueFd fd(::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (shared_temp ? O_NOFOLLOW : 0)));
    if (!fd.valid()) {
        int err = errno;
        if (shared_temp && err == ELOOP) {
            return support::Unexpected(std::string("the sign-in directory is a symbolic link"));
        }
        return support::Unexpected(errno_text(err));
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return support::Unexpected(errno_text(errno));
    if (shared_temp && st.st_uid != ::geteuid()) {
        return support::Unexpected(std::string("the sign-in directory belongs to another user"));
    }
    return fd;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace signin::detail
