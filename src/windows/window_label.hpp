// The label of a panel window opened by a page: labels are the identity of
// windows in the process, so a page may only choose a plain, short one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kDefaultPanelWindowLabel = "talvo-game";
inline constexpr std::size_t kMaxPanelWindowLabel = 48;

// Keeps the ASCII letters, digits, "-" and "_" of `requested` in order, at
// most 48 of them; the default label when none is requested or none is kept.
std::string panel_window_label(const std::optional<std::string>& requested);

}  // namespace shell
