#include "locale/env_reader.hpp"

#include <cstdlib>

#include <support/utf8.hpp>

namespace shell {

EnvValue process_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

std::optional<std::string_view> unicode_value(EnvValue raw) {
    if (!raw || !support::is_valid_utf8(*raw)) return std::nullopt;
    return raw;
}

}  // namespace shell
