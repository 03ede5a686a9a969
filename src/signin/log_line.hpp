// The shared sign-in's log lines on standard error.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// "[talvo-signin] " + message + "\n".
std::string signin_log_text(std::string_view message);

// Writes one log line with a single write to standard error, so that lines of
// jobs that end at the same moment never interleave. Messages never carry a
// token, a ticket or a refresh token.
void signin_log(std::string_view message);

}  // namespace shell
