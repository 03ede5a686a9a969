// The rule for event names: letters, digits, '-', '/', ':' and '_'.
#pragma once

#include <string_view>

#include <loom/error.hpp>

namespace loom::detail {

Status check_event_name(std::string_view name);

}  // namespace loom::detail
