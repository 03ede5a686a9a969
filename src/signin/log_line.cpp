#include "signin/log_line.hpp"

#include <cerrno>

#include <unistd.h>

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
    // loop only finishes a write that a signal cut short.
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere to report it
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace shell
