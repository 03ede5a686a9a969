// Reading the JSON of a page call. Same values and same rejections as
// nlohmann::json::parse, but long strings (installer chunks of megabytes)
// are taken in runs instead of one character at a time, several times
// faster than the library's own lexer.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace loom::detail {

std::optional<nlohmann::json> read_json(std::string_view text);

}  // namespace loom::detail
