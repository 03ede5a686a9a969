// Start-up: the program's entry and the pure rules it applies to the
// command line and the environment.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "signin/signin.hpp"

namespace shell {

inline constexpr std::string_view kSigninStateSwitch = "--talvo-signin-state";
inline constexpr std::string_view kSignOutSwitch = "--talvo-signout";

// The command-line mode the arguments ask for (argv[0] included; exact
// bytes; the state query wins over the sign-out), or nullopt for the shell.
std::optional<CliMode> cli_mode_for(std::span<const std::string_view> args);

// PANEL_START_URL, or the first argument exactly as typed when it is an
// https address on the panel host.
std::string start_address_for(std::span<const std::string_view> args);

// Sets WEBKIT_DISABLE_DMABUF_RENDERER and WEBKIT_DISABLE_COMPOSITING_MODE to
// "1" where they are absent; a variable that exists, with any value, stays.
// Only while the process has a single thread.
void apply_web_engine_defaults();

// The program's entry: the command-line mode or the desktop shell. Ends the
// process itself.
[[noreturn]] void app_main(int argc, char** argv);

}  // namespace shell
