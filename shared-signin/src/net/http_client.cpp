#include <cstdio>
#include <cstdlib>

#include "http_transfer.hpp"

namespace signin {

namespace detail {

HttpSettings default_http_settings(HttpDeadlines deadlines) {
    return HttpSettings{deadlines.connect, std::string(kUserAgent), deadlines.request};
}

}  // namespace detail

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

// Building loads nothing: most clients never make a request (see
// curl_library.hpp). The library's handles come with the first one.
HttpClient http_client(HttpDeadlines deadlines) {
    return HttpClient(
        std::make_unique<HttpClient::Impl>(HttpClient::Impl{detail::default_http_settings(deadlines), nullptr}));
}

namespace detail {

CURLM* client_handle(HttpClient::Impl& impl) {
    if (impl.multi == nullptr) {
        const CurlLibrary* curl = curl_library();
        if (curl != nullptr) impl.multi.reset(curl->multi_init());
        if (impl.multi == nullptr) {
            // No caller can answer this: every sign-in operation needs a client.
            std::fputs("talvo shared sign-in: no HTTP client can be built\n", stderr);
            std::abort();
        }
    }
    return impl.multi.get();
}

}  // namespace detail

}  // namespace signin
