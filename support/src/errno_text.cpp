#include "support/errno_text.hpp"

#include <cstring>

namespace support {

std::string errno_text(int error) {
    char buffer[256];
    // GNU strerror_r: returns a pointer that may or may not be `buffer`.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace support
