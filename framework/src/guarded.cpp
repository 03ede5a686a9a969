#include "guarded.hpp"

#include <cstdio>

namespace loom::detail {

void report_escaped(std::string_view what, const char* why) noexcept {
    std::fprintf(stderr, "loom: %.*s failed: %s\n", static_cast<int>(what.size()), what.data(),
                 why != nullptr ? why : "unknown exception");
}

}  // namespace loom::detail
