// The page-command dispatcher: the application's single command handler.
#pragma once

#include <span>
#include <string_view>

#include <loom/invoke.hpp>

namespace shell {

// Takes a call whose name is one of the seventeen commands (and with it the
// reply, given at once or later by a task); false for any other name,
// without replying.
bool invoke_dispatcher(loom::Invocation& call);

// Whether `name` is one of the seventeen commands (exact bytes).
bool is_dispatched_command(std::string_view name);

// The seventeen command names, in the dispatcher's order.
std::span<const std::string_view> dispatched_command_names();

}  // namespace shell
