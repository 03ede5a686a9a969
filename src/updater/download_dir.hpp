// The installer download's directory and file. The directory sits in the
// shared temporary directory and its file is executed later, so it must be
// this user's own, private, real directory, and the file is never reached
// through a symbolic link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <support/expected.hpp>

#include "locale/env_reader.hpp"
#include "updater/update_slot.hpp"

namespace shell {

inline constexpr std::string_view kDownloadDirName = "talvo-update";

// TMPDIR when it is an absolute path, else "/tmp", joined with "talvo-update".
std::filesystem::path download_dir_from_env(const EnvReader& env = process_env);

struct CreatedFile {
    std::filesystem::path path;
    FileIdentity identity;
};

// Makes `dir` (missing parents 0777 before the umask, `dir` itself 0700),
// refuses it unless it is a real directory owned by the effective user,
// narrows its mode to 0700, then removes whatever stands at `dir`/`name` and
// creates a new, empty file there. Errors: the system's text, or
// "download directory is not safe: <dir>".
support::Expected<CreatedFile, std::string> create_download_file(const std::filesystem::path& dir,
                                                                 std::string_view name);

// Appends all of `bytes` to the existing file at `path` (never creating it,
// never through a link). Error: the system's text.
support::Status<std::string> append_to_download(const std::filesystem::path& path, std::span<const char> bytes);

// The size of the file at `path` when it is still the regular file with
// `identity`, this user's and with no other link; nullopt when it is gone,
// replaced, a link, reachable otherwise or unreadable.
std::optional<std::uint64_t> download_size(const std::filesystem::path& path, const FileIdentity& identity);

// Sets the permission bits of the file at `path` to 0755 when it is still
// the file with `identity`; failures are ignored.
void make_download_executable(const std::filesystem::path& path, const FileIdentity& identity);

}  // namespace shell
