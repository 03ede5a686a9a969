// Where every sibling application finds the shared sign-in directory, and the
// wall clock that stamps records and markers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace signin {

// TALVO_SIGNIN_DIR when set and not empty (raw bytes, used as it is); else
// "talvo-signin-XXXXXXXX" under XDG_RUNTIME_DIR, TMPDIR or "/tmp". Computed
// afresh on every call.
std::filesystem::path signin_dir();

// The name signin_dir derives under the system temporary directory (TMPDIR,
// else "/tmp"), whatever TALVO_SIGNIN_DIR and XDG_RUNTIME_DIR say. Other users
// can create names there, so this one directory is used only when it is not a
// symlink and belongs to this user; any other is used as named, links followed.
std::filesystem::path temp_signin_dir();

// The eight hex digits of the directory name: the low 32 bits of the 64-bit
// FNV-1a hash of the home directory's bytes.
std::uint32_t home_hash(std::string_view home);

// Milliseconds since the Unix epoch on the wall clock; 0 before 1970.
std::int64_t now_ms();

// now_ms for a given reading of the real-time clock (seconds may be negative).
std::int64_t millis_since_epoch(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace signin
