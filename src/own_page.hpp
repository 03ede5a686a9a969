// The own-page check: whether a window shows the application's own page in
// window "main".
#pragma once

#include <string>
#include <string_view>

#include <loom/error.hpp>
#include <loom/window.hpp>

namespace shell {

// The label of the first window, the only one that can show the own page.
inline constexpr std::string_view kMainWindowLabel = "main";

// True when the window is labelled "main" and its current address is https
// on the host of PANEL_START_URL (never the start address of the command line).
bool is_own_page(const loom::Window& window);

// The same rule on a label and the result of reading the current address.
bool is_own_page_for(std::string_view label, const loom::Result<std::string>& current_address);

}  // namespace shell
