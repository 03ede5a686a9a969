// Failures with no caller to answer end the process with a message.
#pragma once

#include <string_view>

namespace loom::detail {

[[noreturn]] void fatal(std::string_view message);

}  // namespace loom::detail
