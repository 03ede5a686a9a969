#include "event_name.hpp"

#include <string>

namespace loom::detail {
namespace {

bool allowed_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
}

}  // namespace

Status check_event_name(std::string_view name) {
    if (name.empty()) return fail("event name must not be empty");
    for (char c : name) {
        if (!allowed_char(c)) {
            return fail("invalid event name `" + std::string(name) +
                        "`: only letters, digits, '-', '/', ':' and '_' are allowed");
        }
    }
    return ok();
}

}  // namespace loom::detail
