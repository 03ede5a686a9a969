// Reading the JSON of a page call. The values and rejections of
// nlohmann::json::parse, but long strings (installer chunks of megabytes)
// are taken in runs instead of one character at a time, several times
// faster than the library's own lexer. Where the library is stricter or
// looser than JSON, this reader keeps to JSON: a lone surrogate escape
// (which a page's JSON.stringify writes for half a pair) reads as U+FFFD
// instead of failing the call, and nothing but white space may follow the
// value, a NUL included (the library stops reading at one).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace loom::detail {

std::optional<nlohmann::json> read_json(std::string_view text);

// The text with every lone surrogate escape inside a string changed to
// U+FFFD's (the same length), so that the library reads what read_json does.
std::string lone_surrogates_replaced(std::string_view text);

}  // namespace loom::detail
