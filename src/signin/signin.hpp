// What the rest of the shell uses of the shared sign-in.
#pragma once

#include <string>

#include <loom/window.hpp>

namespace shell {

// False only when TALVO_SHARED_SIGNIN is exactly "0" after trimming; read afresh.
bool shared_signin_enabled();

// The address window "main" loads first: the hand-off address when the shared
// record signs the panel in, otherwise `start_address`. Writes its log line.
std::string start_handoff(const std::string& start_address);

// Focus hook of window "main".
void on_main_window_event(const loom::Window& window, const std::string& start_address,
                          const loom::WindowEvent& event);

// Body of the detached sign-out watcher thread.
void signout_watcher(loom::Window window, std::string start_address);

enum class CliMode { State, SignOut };

// The command-line mode: prints one line and ends the process.
[[noreturn]] void signin_cli(CliMode mode);

}  // namespace shell
