// Starting outside programs with chosen standard streams; a child gets no
// other descriptor of this process. Every child this process does not wait
// for, or stops waiting for, is reaped by a GLib child watch, so none stays a
// zombie while the shell lives.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <support/expected.hpp>

namespace shell {

enum class Stdio { Inherit, Null };

struct StdioSetup {
    Stdio in = Stdio::Inherit;
    Stdio out = Stdio::Inherit;
    Stdio err = Stdio::Inherit;
};

// Runs argv (argv[0] looked up on PATH when it has no "/") and waits for it
// at most `limit`. The result is the raw wait status; nothing when it was
// still running at the limit (it runs on, and the child watch collects it);
// or the system error's text when it could not be started.
support::Expected<std::optional<int>, std::string> run_and_wait(const std::vector<std::string>& argv, StdioSetup stdio,
                                                                std::chrono::milliseconds limit);

// Starts argv without waiting for it; the system error's text when the start failed.
support::Status<std::string> spawn_detached(const std::vector<std::string>& argv, StdioSetup stdio);

// The path of the running program's own executable.
support::Expected<std::filesystem::path, std::string> own_executable();

}  // namespace shell
