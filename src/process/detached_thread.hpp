// Starting a thread that nobody joins. Its start fails only when the system
// is out of threads; there is no caller to answer then, so the process ends.
#pragma once

#include <functional>

namespace shell {

// Runs `body` on a new detached thread. When the thread cannot be started,
// writes `what_on_failure` and a line feed to standard error and ends the
// process with a failure status, without running exit handlers or static
// destructors: other threads may still be using what those would destroy.
void start_detached(std::function<void()> body, const char* what_on_failure);

}  // namespace shell
