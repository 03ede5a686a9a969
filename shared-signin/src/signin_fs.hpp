// File-system steps shared by the lock file and the marker. The sign-in
// directory may lie in a shared temporary directory, so it is opened without
// following a symlink and trusted only when it belongs to this user; the files
// in it are opened relative to that descriptor, never through a symlink.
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

// The directory itself, not a symlink to it, owned by the effective user.
support::Expected<UniqueFd, std::string> open_own_dir(const std::filesystem::path& dir);

// Writes all of `bytes`, retrying interrupted and short writes.
bool write_all(int fd, std::string_view bytes);

}  // namespace signin::detail
