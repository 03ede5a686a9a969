// The special schemes and their default ports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace url::detail {

bool is_special_scheme(std::string_view scheme);
// nullopt for "file" and for every non-special scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace url::detail
