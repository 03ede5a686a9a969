#include "events.hpp"

#include "app_state.hpp"
#include "guarded.hpp"
#include "json_text.hpp"
#include "page_address.hpp"

namespace loom::detail {

std::string dispatch_script(std::string_view event, std::string_view payload_json, std::string_view origin) {
    // The payload travels as a string and the page's saved JSON.parse reads
    // it: pasted in as script, a "__proto__" member would set the object's
    // prototype instead of becoming a member.
    std::string script = "(function(){var l=window.__LOOM__;if(l&&location.origin===";
    script += json_string_text(origin);
    script += ")l.__deliver(";
    script += json_string_text(event);
    script += ",";
    script += json_string_text(payload_json);
    script += ");})();";
    return script;
}

void evaluate_in_page(WindowState& window, const std::string& event, const std::string& payload_json) {
    if (!window.alive.load() || window.webview == nullptr) return;
    const std::string script = dispatch_script(event, payload_json, committed_origin(window));
    webkit_web_view_evaluate_javascript(window.webview, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void deliver_to_window(WindowState& window, const std::string& event, const std::string& payload_json) {
    if (!window.alive.load() || window.webview == nullptr) return;
    if (!window.subscriptions.contains(event)) return;
    if (window.carried_events != nullptr) {
        window.carried_events->push_back({event, payload_json});
        return;
    }
    evaluate_in_page(window, event, payload_json);
}

void deliver_event(AppState& app, const std::string& event, const std::string& payload_json) {
    for (const auto& window : app.windows.all()) deliver_to_window(*window, event, payload_json);

    std::vector<std::function<void(const std::string&)>> listeners;
    {
        std::lock_guard lock(app.listeners_mutex);
        for (const auto& [name, fn] : app.listeners) {
            if (name == event) listeners.push_back(fn);
        }
    }
    for (const auto& fn : listeners) run_guarded("an event listener", [&] { fn(payload_json); });
}

void subscribe(WindowState& window, const std::string& event) { ++window.subscriptions[event]; }

void unsubscribe(WindowState& window, const std::string& event) {
    auto it = window.subscriptions.find(event);
    if (it == window.subscriptions.end()) return;
    if (--it->second <= 0) window.subscriptions.erase(it);
}

void clear_subscriptions(WindowState& window) { window.subscriptions.clear(); }

}  // namespace loom::detail
