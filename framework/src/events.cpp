#include "events.hpp"

#include "app_state.hpp"
#include "json_text.hpp"
#include "origin.hpp"

namespace loom::detail {
namespace {

std::string current_origin(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri == nullptr ? std::string("null") : origin_of_address(uri);
}

void send_to_page(WindowState& window, const std::string& event, const std::string& payload_json) {
    if (!window.alive.load() || window.webview == nullptr) return;
    const std::string origin = current_origin(window.webview);
    if (!window.subscriptions.contains({event, origin})) return;
    const std::string script = dispatch_script(event, payload_json, origin);
    webkit_web_view_evaluate_javascript(window.webview, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

std::string dispatch_script(std::string_view event, std::string_view payload_json, std::string_view origin) {
    std::string script = "(function(){var l=window.__LOOM__;if(l&&location.origin===";
    script += json_string_text(origin);
    script += ")l.__deliver(";
    script += json_string_text(event);
    script += ",";
    script += payload_json;
    script += ");})();";
    return script;
}

void deliver_event(AppState& app, const std::string& event, const std::string& payload_json) {
    for (const auto& window : app.windows.all()) send_to_page(*window, event, payload_json);

    std::vector<std::function<void(const std::string&)>> listeners;
    {
        std::lock_guard lock(app.listeners_mutex);
        for (const auto& [name, fn] : app.listeners) {
            if (name == event) listeners.push_back(fn);
        }
    }
    for (const auto& fn : listeners) fn(payload_json);
}

void deliver_to_window(WindowState& window, const std::string& event, const std::string& payload_json) {
    send_to_page(window, event, payload_json);
}

void subscribe(WindowState& window, const std::string& event, const std::string& origin) {
    ++window.subscriptions[{event, origin}];
}

void unsubscribe(WindowState& window, const std::string& event, const std::string& origin) {
    auto it = window.subscriptions.find({event, origin});
    if (it == window.subscriptions.end()) return;
    if (--it->second <= 0) window.subscriptions.erase(it);
}

void clear_subscriptions(WindowState& window) { window.subscriptions.clear(); }

}  // namespace loom::detail
