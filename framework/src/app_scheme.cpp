/*
 * Answers requests for the application's own scheme from the configuration's assets, which are
 * held Brotli-compressed and unpacked anew for each request.
 */
#include "app_scheme.hpp"

#include <string>

#include <url/url.hpp>

#include "app_state.hpp"
#include "brotli.hpp"
#include "origin.hpp"
#include "scheme_response.hpp"

namespace loom::detail {

void serve_app_page(AppState& app, WebKitURISchemeRequest* request) {
    auto address = url::parse(webkit_uri_scheme_request_get_uri(request));
    if (!address || address->host() != std::string(kSchemeHost)) {
        finish_request(request, 404, "text/plain", "not found");
        return;
    }
    std::string path = address->path();
    // Asset keys carry the leading slash, so the root path is looked up as "/index.html", not
    // "index.html".
    if (path == "/") path = "/index.html";

    auto asset = app.config.assets.find(path);
    if (asset == app.config.assets.end()) {
        finish_request(request, 404, "text/plain", "not found");
        return;
    }
    auto page = brotli_decompress(asset->second.brotli);
    if (!page) {
        finish_request(request, 500, "text/plain", page.error().message);
        return;
    }
    // One branch is a temporary, so the expression yields a copy; the const reference keeps it
    // alive until the function returns.
    const std::string& mime =
        asset->second.mime_type.empty() ? std::string("application/octet-stream") : asset->second.mime_type;
    finish_request(request, 200, mime, std::move(*page));
}

}  // namespace loom::detail
