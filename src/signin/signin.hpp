// What the rest of the shell uses of the shared sign-in.
#pragma once

#include <future>
#include <string>

#include <loom/window.hpp>

namespace shell {

// False only when TALVO_SHARED_SIGNIN is exactly "0" after trimming; read afresh.
bool shared_signin_enabled();

// The address window "main" loads first: the hand-off address when the shared
// record signs the panel in, otherwise `start_address`. Writes its log line.
std::string start_handoff(const std::string& start_address);

// start_handoff run beside the web engine's own start-up: with shared sign-in
// on, on a thread of its own from the moment this is called (once GTK has
// started), so that its secret-store session and requests overlap the
// engine's start; with it off, answered at once. The setup routine waits for
// the answer before the main window loads anything, and nothing may end the
// process while the thread still runs: it may hold the lock file, or have
// rotated the shared token without storing the new one yet.
class PendingHandoff {
public:
    static PendingHandoff begin(std::string start_address);

    // Whether the answer comes from a thread (shared sign-in on).
    bool runs_beside() const { return beside_; }
    // The first address, once the hand-off has ended.
    std::string wait() const { return address_.get(); }

private:
    PendingHandoff(std::shared_future<std::string> address, bool beside)
        : address_(std::move(address)), beside_(beside) {}
    std::shared_future<std::string> address_;
    bool beside_;
};

// Focus hook of window "main".
void on_main_window_event(const loom::Window& window, const std::string& start_address, const loom::WindowEvent& event);

// Body of the detached sign-out watcher thread.
void signout_watcher(loom::Window window, std::string start_address);

enum class CliMode { State, SignOut };

// The command-line mode: prints one line and ends the process.
[[noreturn]] void signin_cli(CliMode mode);

}  // namespace shell
