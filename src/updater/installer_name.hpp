// What the page's file name of an installer becomes on disk, and which kind of
// installer a name or path is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <support/expected.hpp>

namespace shell {

inline constexpr std::string_view kBadInstallerName = "bad installer name";
inline constexpr std::string_view kUnsupportedInstallerKind = "unsupported installer kind";
inline constexpr std::size_t kMaxInstallerNameBytes = 128;

enum class InstallerKind { Exe, Msi, AppImage, Deb };

// The kind by the suffix of an ASCII-lower-cased copy of `name`; the table is
// checked in the order ".exe", ".msi", ".appimage", ".deb".
std::optional<InstallerKind> installer_kind(std::string_view name);

// The last "/" or "\" part of `filename`, with only [A-Za-z0-9._-] kept and
// the dots at both ends stripped. The name holds no separator and cannot be
// "." or "..", so it stays inside the download directory. Errors are the
// reply texts above.
support::Expected<std::string, std::string> installer_file_name(std::string_view filename);

}  // namespace shell
