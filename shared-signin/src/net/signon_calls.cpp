/*
 * Implements the sign-on requests on top of send_post and read_json. Calls that need an answer go
 * through call(), which serialises the members, sends them and parses the reply; each function
 * then checks the members it needs and copies them out before the parsed reply goes away. Logging
 * out skips the reading stage.
 */
#include "http_transfer.hpp"
#include "request_bodies.hpp"

#include "signin/net.hpp"

namespace signin {

namespace {

using detail::json_body;
using detail::read_json;
using detail::send_post;
using json = nlohmann::json;
using support::Unexpected;

// A member that is a JSON string, looked up only in an object.
const std::string* string_member(const json& value, const char* key) {
    // The result points into value and is valid no longer than it; null covers a non-object, a
    // missing key and another type alike.
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

// A body that cannot be serialised counts as Unavailable, with nothing sent. Errors from the two
// later stages pass through unchanged, so Refused can only come from a reply's status.
support::Expected<json, NetFailure> call(HttpClient& client, std::string_view path, const json& members,
                                         std::optional<std::string_view> bearer = std::nullopt) {
    auto body = json_body(members);
    if (!body) return Unexpected(NetFailure::Unavailable);
    auto reply = send_post(client, path, *body, bearer);
    if (!reply) return Unexpected(reply.error());
    return read_json(std::move(*reply));
}

}  // namespace

namespace detail {

json refresh_members(std::string_view refresh_token) {
    json members = json::object();
    members["refreshToken"] = std::string(refresh_token);
    return members;
}

json ticket_members() {
    json members = json::object();
    members["panel"] = "bexa-desktop";
    return members;
}

json client_session_members(std::string_view ticket) {
    json members = json::object();
    members["ticket"] = std::string(ticket);
    return members;
}

json logout_members(std::string_view refresh_token) {
    json members = json::object();
    members["refreshToken"] = std::string(refresh_token);
    members["everywhere"] = true;
    return members;
}

}  // namespace detail

// Both strings must be present: a 2xx reply with one of them missing is BadReply, although the
// platform has by then handled the request. The pair holds the access token first, then the new
// refresh token.
support::Expected<std::pair<std::string, std::string>, NetFailure> refresh_tokens(HttpClient& client,
                                                                                  std::string_view refresh_token) {
    auto reply = call(client, "/api/auth/refresh", detail::refresh_members(refresh_token));
    if (!reply) return Unexpected(reply.error());
    const std::string* token = string_member(*reply, "token");
    const std::string* rotated = string_member(*reply, "refreshToken");
    if (token == nullptr || rotated == nullptr) return Unexpected(NetFailure::BadReply);
    return std::pair<std::string, std::string>(*token, *rotated);
}

support::Expected<std::string, NetFailure> request_ticket(HttpClient& client, std::string_view access_token) {
    auto reply = call(client, "/api/sso/ticket", detail::ticket_members(), access_token);
    if (!reply) return Unexpected(reply.error());
    const std::string* ticket = string_member(*reply, "ticket");
    // A ticket of 15 bytes is BadReply, one of 16 is accepted.
    if (ticket == nullptr || ticket->size() < 16) return Unexpected(NetFailure::BadReply);
    return *ticket;
}

support::Expected<ClientSession, NetFailure> client_session(HttpClient& client, std::string_view ticket) {
    auto reply = call(client, "/api/sso/client-session", detail::client_session_members(ticket));
    if (!reply) return Unexpected(reply.error());
    const json* user = nullptr;
    // find's result is used only for an object; otherwise user stays null. string_member makes the
    // same check itself, so a "user" that is not an object ends as BadReply too.
    if (reply->is_object()) {
        if (auto it = reply->find("user"); it != reply->end()) user = &*it;
    }
    const std::string* user_id = user != nullptr ? string_member(*user, "id") : nullptr;
    const std::string* token = string_member(*reply, "token");
    const std::string* refresh_token = string_member(*reply, "refreshToken");
    if (user_id == nullptr || user_id->empty() || token == nullptr || refresh_token == nullptr) {
        return Unexpected(NetFailure::BadReply);
    }
    return ClientSession{*user_id, *token, *refresh_token};
}

// Returns nothing, so a caller cannot learn whether the request succeeded; sign_out goes on to
// delete the record either way. It still blocks until the head arrives or the request time-out
// passes.
void logout_everywhere(HttpClient& client, std::string_view refresh_token) {
    auto body = json_body(detail::logout_members(refresh_token));
    if (!body) return;
    // The reply, if one comes, is dropped unread.
    (void)send_post(client, "/api/auth/logout", *body);
}

}  // namespace signin
