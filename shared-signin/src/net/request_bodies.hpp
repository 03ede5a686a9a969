// The members of each sign-on call's JSON body (written compactly, keys in
// ascending byte order, by json_body).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace signin::detail {

nlohmann::json refresh_members(std::string_view refresh_token);
nlohmann::json ticket_members();
nlohmann::json client_session_members(std::string_view ticket);
nlohmann::json logout_members(std::string_view refresh_token);

}  // namespace signin::detail
