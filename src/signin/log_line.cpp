#include "signin/log_line.hpp"

#include <unistd.h>

#include <support/write_all.hpp>

namespace shell {

std::string signin_log_text(std::string_view message) {
    std::string line;
    line.reserve(message.size() + 16);
    line += "[talvo-signin] ";
    line += message;
    line += '\n';
    return line;
}

void signin_log(std::string_view message) {
    const std::string line = signin_log_text(message);
    // A line is far below PIPE_BUF, so the one write is atomic on a pipe; the
    // loop only finishes a write that a signal cut short. A failure has
    // nowhere to be told.
    (void)support::write_all(STDERR_FILENO, line);
}

}  // namespace shell
