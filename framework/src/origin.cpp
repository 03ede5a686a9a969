#include "origin.hpp"

#include <url/url.hpp>

namespace loom::detail {

std::string origin_of_address(std::string_view address) {
    auto parsed = url::parse(address);
    if (!parsed) return "null";
    // The URL parser gives non-special schemes an opaque origin; the engine
    // gives its registered schemes a tuple origin, and the checks follow the
    // engine.
    if (parsed->scheme() == kAppScheme) {
        auto host = parsed->host();
        if (!host || host->empty()) return "null";
        std::string origin = std::string(kAppScheme) + "://" + *host;
        if (auto port = parsed->port()) origin += ":" + std::to_string(*port);
        return origin;
    }
    return parsed->origin();
}

std::string app_page_address(std::string_view path) {
    while (path.starts_with('/')) path.remove_prefix(1);
    return std::string(kAppScheme) + "://" + std::string(kSchemeHost) + "/" + std::string(path);
}

}  // namespace loom::detail
