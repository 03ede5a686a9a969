#include "page/own_page.hpp"

#include <url/url.hpp>

#include "page/panel_address.hpp"

namespace shell {
namespace {

bool https_on_panel_host(std::string_view address) {
    auto parsed = url::parse(address);
    return parsed && is_https_on_panel_host(*parsed);
}

bool window_shows_own_page(std::string_view label, const loom::Result<std::string>& current_address) {
    return parsed_panel_start_url() && current_address && label == kMainWindowLabel &&
           https_on_panel_host(*current_address);
}

}  // namespace

bool is_own_page_for(std::string_view label, const loom::Result<std::string>& current_address,
                     std::string_view caller_origin) {
    return window_shows_own_page(label, current_address) && https_on_panel_host(caller_origin);
}

bool is_own_page(const loom::Invocation& call) {
    return is_own_page_for(call.window.label(), call.window.url(), call.origin);
}

}  // namespace shell
