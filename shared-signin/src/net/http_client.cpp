#include <cstdio>
#include <cstdlib>

#include "http_transfer.hpp"

namespace signin {

namespace detail {

HttpSettings default_http_settings(HttpDeadlines deadlines) {
    return HttpSettings{deadlines.connect, std::string(kUserAgent), deadlines.request};
}

HttpSettings fallback_http_settings() {
    return HttpSettings{std::chrono::milliseconds(0), std::string(), std::chrono::seconds(30)};
}

namespace {

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

std::unique_ptr<HttpClient::Impl> build_client(HttpSettings settings) {
    if (!curl_ready()) return nullptr;
    std::unique_ptr<CURLM, CurlMultiCleanup> multi(curl_multi_init());
    if (multi == nullptr) return nullptr;
    return std::make_unique<HttpClient::Impl>(HttpClient::Impl{std::move(settings), std::move(multi)});
}

}  // namespace

}  // namespace detail

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

HttpClient http_client(HttpDeadlines deadlines) {
    auto impl = detail::build_client(detail::default_http_settings(deadlines));
    if (impl == nullptr) impl = detail::build_client(detail::fallback_http_settings());
    if (impl == nullptr) {
        // No caller can answer this: every sign-in operation needs a client.
        std::fputs("talvo shared sign-in: no HTTP client can be built\n", stderr);
        std::abort();
    }
    return HttpClient(std::move(impl));
}

}  // namespace signin
