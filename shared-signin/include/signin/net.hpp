// The sign-on calls to the platform's app host. Blocking, on the caller's
// thread; no retries; nothing is logged. Tokens and the Authorization header
// never reach any diagnostic output.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <signin/origin.hpp>
#include <support/expected.hpp>

namespace signin {

inline constexpr std::string_view kUserAgent = "TalvoDesktop-Signin/0.1.0";

enum class NetFailure { Refused, Unavailable, BadReply };

// One client per operation. It owns its libcurl handles; it starts no thread
// of its own (libcurl's resolver may use one while a name is looked up).
class HttpClient {
public:
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The time limits of a client's calls.
struct HttpDeadlines {
    // Establishing the connection.
    std::chrono::milliseconds connect = std::chrono::seconds(4);
    // The whole request: the reply's head must come within this of the call's
    // start, and its body within this again of the moment reading begins.
    std::chrono::milliseconds request = std::chrono::seconds(8);
};

// A client with these deadlines and the user agent. Building it loads nothing:
// libcurl is opened at its first request, and where it cannot be loaded that
// request ends the process with a message on standard error.
HttpClient http_client(HttpDeadlines deadlines = {});

// POST /api/auth/refresh: the access token and the new refresh token.
support::Expected<std::pair<std::string, std::string>, NetFailure> refresh_tokens(HttpClient& client,
                                                                                  std::string_view refresh_token);

// POST /api/sso/ticket with bearer authorization: a ticket of at least 16 bytes.
support::Expected<std::string, NetFailure> request_ticket(HttpClient& client, std::string_view access_token);

struct ClientSession {
    std::string user_id;
    std::string token;
    std::string refresh_token;
};

// POST /api/sso/client-session.
support::Expected<ClientSession, NetFailure> client_session(HttpClient& client, std::string_view ticket);

// POST /api/auth/logout for every session of the token; the outcome is not
// reported and the reply is never read.
void logout_everywhere(HttpClient& client, std::string_view refresh_token);

}  // namespace signin
