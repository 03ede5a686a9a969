// A page call with the given arguments and no live window or application
// behind it: enough for the paths of a command that end before any window
// or application operation (argument reading and the checks before them).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include <loom/invoke.hpp>

namespace shell::testing {

inline loom::Invocation command_call(std::string command, nlohmann::json args) {
    return loom::Invocation{std::move(command), std::move(args),
                            loom::Window{std::shared_ptr<loom::detail::WindowState>{}},
                            loom::App{std::shared_ptr<loom::detail::AppState>{}}, loom::Reply{}};
}

}  // namespace shell::testing
