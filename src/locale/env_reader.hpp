// The process environment as start-up and the setup routine read it:
// variables as raw bytes or as Unicode text.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace shell {

// A variable as the environment holds it: absent, or its raw bytes.
using EnvValue = std::optional<std::string_view>;

// Looks a variable up by name. The pure rules take one so that tests can
// hand them a table instead of changing the process environment.
using EnvReader = std::function<EnvValue(const char* name)>;

// The process's own environment. The view stays valid until the variable
// is changed, which happens only before any reader runs.
EnvValue process_env(const char* name);

// The value as Unicode text: nullopt when it is absent or not valid UTF-8,
// which the locale and sign-in rules all treat as unset.
std::optional<std::string_view> unicode_value(EnvValue raw);

}  // namespace shell
