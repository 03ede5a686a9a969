// Path segments: dot segments (percent-encoded dots included) and the
// Windows drive letters that file URLs keep at the root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace url::detail {

bool is_single_dot_segment(std::string_view segment);
bool is_double_dot_segment(std::string_view segment);

// An ASCII letter followed by ':' or '|'.
bool is_windows_drive_letter(std::string_view s);
// An ASCII letter followed by ':'.
bool is_normalized_windows_drive_letter(std::string_view s);

// Drops the last segment, except a file URL's drive letter when it is the
// only one ("file:///C:/.." stays at "C:").
void shorten_path(std::vector<std::string>& path, std::string_view scheme);

}  // namespace url::detail
