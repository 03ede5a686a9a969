#include "own_page.hpp"

#include <url/url.hpp>

#include "panel_address.hpp"

namespace shell {

bool is_own_page_for(std::string_view label, const loom::Result<std::string>& current_address) {
    if (!parsed_panel_start_url() || !current_address) return false;
    auto parsed = url::parse(*current_address);
    return parsed && is_https_on_panel_host(*parsed) && label == kMainWindowLabel;
}

bool is_own_page(const loom::Window& window) { return is_own_page_for(window.label(), window.url()); }

}  // namespace shell
