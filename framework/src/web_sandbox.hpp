// Whether the engine's sandbox for web content can start on this machine.
// Where it cannot, the engine either leaves every page blank (its web process
// never starts) or ends the whole application (its bus proxy fails), so the
// framework asks first: it runs the sandbox's program once with the
// namespaces the engine asks for, while GTK starts.
#pragma once

#include <sys/types.h>

#include <string>

#include <loom/error.hpp>
#include <support/unique_fd.hpp>

namespace loom::detail {

class SandboxProbe {
public:
    // Starts the trial run; it does not wait for it.
    static SandboxProbe start();

    SandboxProbe(SandboxProbe&& other) noexcept;
    SandboxProbe& operator=(SandboxProbe&&) = delete;
    ~SandboxProbe();

    // Ok, or why the sandbox cannot start here. Waits for the trial run, a
    // second at most. Once only.
    Status verdict();

private:
    SandboxProbe() = default;

    std::string failure_;  // known before the run (a program missing, say)
    pid_t pid_ = -1;
    support::UniqueFd stderr_;
};

}  // namespace loom::detail
