// The page side of the command channel: the global command object that the
// framework injects into every frame at document start.
#pragma once

#include <string_view>

namespace loom::detail {

std::string_view command_object_script();

}  // namespace loom::detail
