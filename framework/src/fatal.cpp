#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace loom::detail {

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(nullptr);
    // Other threads may still be running; exit() would run static
    // destructors under them.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace loom::detail
