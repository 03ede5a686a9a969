#include "windows/window_label.hpp"

#include <support/ascii.hpp>

namespace shell {
namespace {

bool label_char(char c) { return support::is_ascii_alphanumeric(c) || c == '-' || c == '_'; }

}  // namespace

std::string panel_window_label(const std::optional<std::string>& requested) {
    std::string kept;
    // Bytes of non-ASCII characters are never ASCII, so filtering bytes drops
    // whole characters.
    for (char c : requested.value_or(std::string(kDefaultPanelWindowLabel))) {
        if (kept.size() == kMaxPanelWindowLabel) break;
        if (label_char(c)) kept += c;
    }
    if (kept.empty()) return std::string(kDefaultPanelWindowLabel);
    return kept;
}

}  // namespace shell
