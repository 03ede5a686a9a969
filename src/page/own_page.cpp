#include "page/own_page.hpp"

#include <string>

#include <url/url.hpp>

#include "page/panel_address.hpp"

namespace shell {
namespace {

// An installer arrives in hundreds of chunks, each asking about the same
// address and origin: each keeps its last answer, so a text is parsed once
// until another comes.
class HostAnswer {
public:
    bool operator()(std::string_view address) {
        if (!known_ || address != text_) {
            auto parsed = url::parse(address);
            answer_ = parsed && is_https_on_panel_host(*parsed);
            text_.assign(address);
            known_ = true;
        }
        return answer_;
    }

private:
    std::string text_;
    bool answer_ = false;
    bool known_ = false;
};

bool address_on_panel_host(std::string_view address) {
    thread_local HostAnswer last;
    return last(address);
}

bool origin_on_panel_host(std::string_view origin) {
    thread_local HostAnswer last;
    return last(origin);
}

bool window_shows_own_page(std::string_view label, const loom::Result<std::string>& current_address) {
    return parsed_panel_start_url() && current_address && label == kMainWindowLabel &&
           address_on_panel_host(*current_address);
}

}  // namespace

bool is_own_page_for(std::string_view label, const loom::Result<std::string>& current_address,
                     std::string_view caller_origin) {
    return window_shows_own_page(label, current_address) && origin_on_panel_host(caller_origin);
}

bool is_own_page(const loom::Invocation& call) {
    return is_own_page_for(call.window.label(), call.window.url(), call.origin);
}

}  // namespace shell
