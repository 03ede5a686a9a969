/*
 * Keeps shared pointers to the windows in one vector behind one mutex, so that lookups can come
 * from other threads. What a lookup returns shares ownership: the WindowState stays valid after
 * its removal, though its alive flag may be false by then.
 */
#include "window_registry.hpp"

#include <algorithm>

#include "app_state.hpp"

namespace loom::detail {

bool WindowRegistry::add(std::shared_ptr<WindowState> window) {
    std::lock_guard lock(mutex_);
    // Search and insertion share one lock, so two calls with the same label cannot both succeed.
    for (const auto& w : windows_) {
        if (w->label == window->label) return false;
    }
    windows_.push_back(std::move(window));
    return true;
}

void WindowRegistry::remove(const WindowState* window) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [window](const auto& w) { return w.get() == window; });
}

std::shared_ptr<WindowState> WindowRegistry::find(std::string_view label) const {
    std::lock_guard lock(mutex_);
    for (const auto& w : windows_) {
        if (w->label == label) return w;
    }
    return nullptr;
}

std::shared_ptr<WindowState> WindowRegistry::find_by_view(const WebKitWebView* view) const {
    // on_destroy() sets webview to null, so a null argument could otherwise match a destroyed
    // window.
    if (view == nullptr) return nullptr;
    std::lock_guard lock(mutex_);
    for (const auto& w : windows_) {
        if (w->webview == view) return w;
    }
    return nullptr;
}

std::vector<std::shared_ptr<WindowState>> WindowRegistry::all() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

bool WindowRegistry::empty() const {
    std::lock_guard lock(mutex_);
    return windows_.empty();
}

void WindowRegistry::clear() {
    std::lock_guard lock(mutex_);
    windows_.clear();
}

}  // namespace loom::detail
