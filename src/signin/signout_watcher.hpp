// The sign-out check that the watcher thread and the focus hook of window
// "main" share.
#pragma once

#include <string>

#include <loom/window.hpp>

namespace shell {

// The name the watcher thread carries (as the system shows it).
inline constexpr const char* kWatcherThreadName = "talvo-signout";

// Acts once on a sign-out stamp newer than the last one this process acted
// on: clears the window's browsing data and loads the start address. True
// while the window can still be reached.
bool check_signed_out_elsewhere(const loom::Window& window, const std::string& start_address);

}  // namespace shell
