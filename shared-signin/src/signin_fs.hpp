// File-system steps shared by the lock file and the marker. The files of the
// sign-in directory are opened relative to its descriptor, never through a
// symlink.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <support/expected.hpp>

#include "unique_fd.hpp"

namespace signin::detail {

std::string errno_text(int err);

// mkdir -p with mode 0777 before the umask; an existing directory is fine.
support::Status<std::string> make_dirs(const std::filesystem::path& dir);

// The sign-in directory. The name derived under the shared temporary
// directory (temp_signin_dir) may have been made by another user first, so
// that one must be the directory itself, not a symlink, and belong to the
// effective user; any other is opened as named, links followed.
support::Expected<UniqueFd, std::string> open_signin_dir(const std::filesystem::path& dir);

// Writes all of `bytes`, retrying interrupted and short writes.
bool write_all(int fd, std::string_view bytes);

}  // namespace signin::detail
