// The text an error number stands for, as failure replies and logs give it.
#pragma once

#include <string>

namespace shell {

// The system's message for errno value `error`, e.g. "No such file or directory".
std::string system_error_text(int error);

}  // namespace shell
