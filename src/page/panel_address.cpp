#include "page/panel_address.hpp"

namespace shell {

const std::optional<url::Url>& parsed_panel_start_url() {
    static const std::optional<url::Url> parsed = []() -> std::optional<url::Url> {
        auto r = url::parse(PANEL_START_URL);
        if (!r) return std::nullopt;
        return std::move(*r);
    }();
    return parsed;
}

bool is_https_on_panel_host(const url::Url& address) {
    const auto& start = parsed_panel_start_url();
    if (!start || address.scheme() != "https") return false;
    auto host = address.host();
    auto start_host = start->host();
    return host && start_host && *host == *start_host;
}

}  // namespace shell
