// The built-in configuration: identity, icons, the placeholder page and the
// permission tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <loom/config.hpp>

namespace shell {

// Commands the tables allow although nothing handles them.
inline constexpr std::string_view kUnhandledCommands[] = {"bexa_devtools", "bexa_private_window", "bexa_set_options"};

// Every command the tables name: the dispatcher's seventeen and the three
// unhandled ones.
std::vector<std::string_view> permitted_command_names();

// "allow-" or "deny-" followed by the command with each "_" as "-".
std::string permission_identifier(bool deny, std::string_view command);

// One allow- and one deny- rule per command, each naming only its command.
std::vector<loom::PermissionRule> permission_rules_for(const std::vector<std::string_view>& commands);

loom::Config builtin_config();

}  // namespace shell
