#include "event_name.hpp"

#include <string>

#include <support/ascii.hpp>

namespace loom::detail {
namespace {

bool allowed_char(char c) { return support::is_ascii_alphanumeric(c) || c == '-' || c == '/' || c == ':' || c == '_'; }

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
