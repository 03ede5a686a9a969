#include "path.hpp"

#include "code_points.hpp"

namespace url::detail {
namespace {

bool is_ascii_case_insensitive(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (ascii_lower(s[i]) != lower[i]) return false;
    }
    return true;
}

}  // namespace

bool is_single_dot_segment(std::string_view s) { return s == "." || is_ascii_case_insensitive(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || is_ascii_case_insensitive(s, ".%2e") || is_ascii_case_insensitive(s, "%2e.") ||
           is_ascii_case_insensitive(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

void shorten_path(std::vector<std::string>& path, std::string_view scheme) {
    if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
}

}  // namespace url::detail
