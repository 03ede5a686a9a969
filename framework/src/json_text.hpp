// JSON texts for replies: never throws, whatever the strings hold.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace loom::detail {

// Compact JSON; invalid UTF-8 in strings becomes U+FFFD instead of throwing.
inline std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline std::string json_string_text(std::string_view text) { return json_text(nlohmann::json(std::string(text))); }

}  // namespace loom::detail
