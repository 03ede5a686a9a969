// The sign-out marker "signed-out-at": the time of the last shared sign-out in
// milliseconds since the Unix epoch, one decimal stamp and a line feed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace signin {

inline constexpr std::string_view kMarkerFileName = "signed-out-at";

// The stamp in the marker of `dir`; 0 when it is missing or does not read.
std::int64_t signed_out_at(const std::filesystem::path& dir);

// The reading rule on the marker's bytes: valid UTF-8, Unicode white space
// trimmed, an optional sign and ASCII digits within the signed 64-bit range.
// Anything else is 0.
std::int64_t parse_marker_text(std::string_view text);

// The stamp a sign-out writes: the greater of now and previous + 1 (the
// addition wraps), so it always passes the one it replaces.
std::int64_t next_signout_stamp(std::int64_t now, std::int64_t previous);

// Creates the directory if needed and writes the next stamp into its marker.
// Returns the stamp written, or nothing when the marker could not be written.
std::optional<std::int64_t> write_signout_marker(const std::filesystem::path& dir);

}  // namespace signin
