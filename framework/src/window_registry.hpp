// The windows of an application, found by label or by their web view.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace loom::detail {

struct WindowState;

class WindowRegistry {
public:
    // False when a window with the same label is already registered.
    bool add(std::shared_ptr<WindowState> window);
    void remove(const WindowState* window);
    std::shared_ptr<WindowState> find(std::string_view label) const;
    std::shared_ptr<WindowState> find_by_view(const WebKitWebView* view) const;
    std::vector<std::shared_ptr<WindowState>> all() const;
    bool empty() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<WindowState>> windows_;
};

}  // namespace loom::detail
