#include "support/make_dirs.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace support {
namespace {

bool names_directory(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int make_dirs(const std::filesystem::path& dir) {
    if (dir.empty()) return 0;
    if (::mkdir(dir.c_str(), 0777) == 0) return 0;
    int error = errno;
    // Each step takes one name off, so the depth is bounded by the path's
    // length, which mkdir itself bounds (ENAMETOOLONG).
    if (error == ENOENT && dir.has_relative_path() && dir.parent_path() != dir) {
        if (int parent = make_dirs(dir.parent_path()); parent != 0) return parent;
        if (::mkdir(dir.c_str(), 0777) == 0) return 0;
        error = errno;
    }
    if (names_directory(dir)) return 0;
    return error == EEXIST ? ENOTDIR : error;
}

}  // namespace support
