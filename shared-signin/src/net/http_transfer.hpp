// One POST on the client's libcurl handles, driven on the caller's thread so
// that the request time-out holds to the millisecond twice: the reply's head
// must come within it of the call's start, and its body within it of the
// moment reading begins.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "curl_library.hpp"
#include "signin/net.hpp"

namespace signin {

struct HttpSettings {
    std::chrono::milliseconds connect_timeout{0};  // 0: the library's own default
    std::string user_agent;                        // empty: no User-Agent header
    std::chrono::milliseconds request_timeout{0};
};

namespace detail {

struct CurlMultiCleanup {
    void operator()(CURLM* multi) const { curl_library()->multi_cleanup(multi); }
};

HttpSettings default_http_settings(HttpDeadlines deadlines);

// Replies larger than this are not read (they are never the platform's).
inline constexpr std::size_t kReplyLimit = 1 << 20;

struct Transfer;

// A reply whose head has arrived; its body is read (or the transfer dropped)
// through read_json or when it goes away.
class HttpReply {
public:
    explicit HttpReply(std::unique_ptr<Transfer> transfer);
    HttpReply(HttpReply&&) noexcept;
    HttpReply& operator=(HttpReply&&) noexcept;
    ~HttpReply();

    long status() const;
    Transfer& transfer() { return *transfer_; }

private:
    std::unique_ptr<Transfer> transfer_;
};

// A valid header value: no byte below 0x20 but tab, and no 0x7F.
bool is_header_value(std::string_view value);

// Sends one POST of `body` to APP_ORIGIN + path and waits for the reply's head.
// With a bearer token the request carries an Authorization header; a token
// that makes it invalid fails with Unavailable before anything is sent.
support::Expected<HttpReply, NetFailure> send_post(HttpClient& client, std::string_view path, const std::string& body,
                                                   std::optional<std::string_view> bearer = std::nullopt);

// 401/403 Refused, another status outside 2xx Unavailable; a 2xx body that
// cannot be read in time or is not one JSON value is BadReply.
support::Expected<nlohmann::json, NetFailure> read_json(HttpReply reply);

// A compact JSON object text; the library's object keeps its keys in
// ascending byte order. Nothing when a value is not valid UTF-8.
std::optional<std::string> json_body(const nlohmann::json& object);

}  // namespace detail

namespace detail {
// The client's multi handle, made (and libcurl loaded) at its first request;
// ends the process with a message when libcurl cannot be loaded.
CURLM* client_handle(HttpClient::Impl& impl);
}  // namespace detail

struct HttpClient::Impl {
    HttpSettings settings;
    // Made at the client's first request, with libcurl loaded then.
    std::unique_ptr<CURLM, detail::CurlMultiCleanup> multi;
};

}  // namespace signin
