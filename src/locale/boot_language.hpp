// The boot language handed to the panel as window.__TV_BOOT_LANG.
#pragma once

#include <string>

#include "locale/env_reader.hpp"

namespace shell {

// The lower-cased language part of the first of LC_ALL, LC_MESSAGES and LANG
// whose part is exactly two bytes of UTF-8; empty when none is.
std::string boot_language(const EnvReader& env = process_env);

}  // namespace shell
