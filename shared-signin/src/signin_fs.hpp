// The sign-in directory, as the lock file and the marker open it. Their files
// are opened relative to its descriptor, never through a symlink.
#pragma once

#include <filesystem>
#include <string>

#include <support/expected.hpp>
#include <support/unique_fd.hpp>

namespace signin::detail {

// The sign-in directory. The name derived under the shared temporary
// directory (temp_signin_dir) may have been made by another user first, so
// that one must be the directory itself, not a symlink, and belong to the
// effective user; any other is opened as named, links followed.
support::Expected<support::UniqueFd, std::string> open_signin_dir(const std::filesystem::path& dir);

}  // namespace signin::detail
