/*
 * Recognises the special segments for the parser's path state and removes segments for "..". The
 * tests take segments as buffered, with percent-escapes still in place, so encoded dots must be
 * matched by spelling.
 */
#include "path.hpp"

#include <support/ascii.hpp>

namespace url::detail {

bool is_single_dot_segment(std::string_view s) { return s == "." || support::equals_ascii_lowercase(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || support::equals_ascii_lowercase(s, ".%2e") || support::equals_ascii_lowercase(s, "%2e.") ||
           support::equals_ascii_lowercase(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && support::is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && support::is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

void shorten_path(std::vector<std::string>& path, std::string_view scheme) {
    // The parser turns "C|" into "C:" before storing it, so testing the normalised form is enough.
    if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    // On an empty path ".." does nothing, so it can't climb above the root.
    if (!path.empty()) path.pop_back();
}

}  // namespace url::detail
