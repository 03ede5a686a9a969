// The text an error number stands for, as failure replies and logs give it.
#pragma once

#include <string>

namespace support {

// The system's message for errno value `error`, e.g. "No such file or
// directory". Safe to call from several threads at once.
std::string errno_text(int error);

}  // namespace support
