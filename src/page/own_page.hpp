// The own-page check: whether a page call comes from the application's own
// page in window "main".
#pragma once

#include <string>
#include <string_view>

#include <loom/error.hpp>
#include <loom/invoke.hpp>
#include <loom/window.hpp>

namespace shell {

// The label of the first window, the only one that can show the own page.
inline constexpr std::string_view kMainWindowLabel = "main";

// True when the calling window is labelled "main", the document it has
// committed is https on the host of PANEL_START_URL (never the start address
// of the command line), and the calling frame's origin is https on that host
// too: a frame of another host inside the own page is not the own page.
bool is_own_page(const loom::Invocation& call);

// The same rule on a label, the result of reading the window's address and
// the caller's origin.
bool is_own_page_for(std::string_view label, const loom::Result<std::string>& current_address,
                     std::string_view caller_origin);

}  // namespace shell
