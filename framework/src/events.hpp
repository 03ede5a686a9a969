// Events from native code to pages and in-process listeners. Pages get them
// in main frames only: a subscription is one of the window's committed
// main-frame document, and sub-frames of another origin cannot make one.
#pragma once

#include <string>
#include <string_view>

namespace loom::detail {

struct AppState;
struct WindowState;

// Main thread. To every web view whose current document subscribed to the
// event, then to the in-process listeners.
void deliver_event(AppState& app, const std::string& event, const std::string& payload_json);
// Main thread. To one window's page only (events about that window).
void deliver_to_window(WindowState& window, const std::string& event, const std::string& payload_json);

// Main thread. The dispatch script in the window's main frame, now, without
// looking at subscriptions.
void evaluate_in_page(WindowState& window, const std::string& event, const std::string& payload_json);

// Subscriptions of a window's committed main-frame document (main thread).
void subscribe(WindowState& window, const std::string& event);
void unsubscribe(WindowState& window, const std::string& event);
// A new document starts with none.
void clear_subscriptions(WindowState& window);

// The page-side call that hands one event to the document's handlers; it
// re-checks the document's origin, since a navigation may have committed in
// the web process since the check here.
std::string dispatch_script(std::string_view event, std::string_view payload_json, std::string_view origin);

}  // namespace loom::detail
