// The shared sign-in record: who is signed in and the refresh token from which
// any sibling application can obtain a session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace signin {

struct SharedRecord {
    std::uint8_t v = 0;
    std::string user_id;
    std::string refresh_token;
    std::int64_t updated_at = 0;

    friend bool operator==(const SharedRecord&, const SharedRecord&) = default;
};

// Every byte is one of A-Z a-z 0-9 + - . / = _ ~ (true for the empty text).
bool is_token_text(std::string_view text);

// 1 to 64 bytes of A-Z a-z 0-9 - _.
bool is_user_id(std::string_view text);

// 16 to 4096 bytes of token text.
bool is_refresh_token(std::string_view text);

// A version-1 record stamped now, or nothing when either value fails its check.
std::optional<SharedRecord> new_record(std::string_view user_id, std::string_view refresh_token);

// The record's compact JSON text with the members v, user_id, refresh_token,
// updated_at in that order.
std::string record_json(const SharedRecord& record);

// A stored text read by the strict reading rules (object or array form) and
// checked; nothing when it is not a valid record.
std::optional<SharedRecord> parse_record(std::string_view json);

}  // namespace signin
