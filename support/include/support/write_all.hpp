// The write loop.
#pragma once

#include <string_view>

namespace support {

// Writes all of `bytes` to `fd`, going on after a short write and after a
// write a signal interrupted. Returns 0, or the errno of the write that
// failed (EIO for one that wrote nothing).
int write_all(int fd, std::string_view bytes);

}  // namespace support
