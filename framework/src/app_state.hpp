// What lives behind the App and Window handles. Internal to the framework.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <loom/config.hpp>
#include <loom/invoke.hpp>
#include <loom/window.hpp>

#include <support/gobject_ptr.hpp>
#include "carried_events.hpp"
#include "permissions.hpp"
#include "request_body.hpp"
#include "window_registry.hpp"

namespace loom::detail {

struct WindowState {
    std::string label;
    std::weak_ptr<AppState> app;
    // Written on the main thread; read anywhere to fail early.
    std::atomic<bool> alive{false};

    // Main thread only. The widgets belong to GTK; the pointers are cleared
    // when the window is destroyed.
    GtkWidget* window = nullptr;
    WebKitWebView* webview = nullptr;
    bool file_drop = true;
    // Size changes reach the window later, through the window manager.
    // Centring follows the size for a short while after it was asked for.
    int requested_width = 0;
    int requested_height = 0;
    gint64 recenter_until = 0;  // monotonic microseconds
    int centred_width = 0;
    int centred_height = 0;
    int configured_width = 0;
    int configured_height = 0;
    std::vector<std::function<void(const WindowEvent&)>> listeners;
    // Page subscriptions of the committed main-frame document: event -> count.
    std::map<std::string, int> subscriptions;
    // While a call of this window's page is handled on the main thread: where
    // its events wait for the reply (carried_events.hpp).
    CarriedEvents* carried_events = nullptr;

    // The address of the committed main-frame document and its origin, set
    // together (page_address.cpp): every call compares its caller with the
    // origin, so it is worked out once per document.
    std::string committed_address = "about:blank";
    std::string committed_origin = "null";
    // From the start of a main-frame load until it commits or ends.
    bool load_pending = false;
    // From a load we asked for until the engine starts it: meanwhile the web
    // view's address is the one asked for, whatever it shows.
    bool own_load_requested = false;

    // Clearings of website data not finished yet, and the navigation asked
    // for meanwhile (it waits for them).
    int clears_in_flight = 0;
    std::optional<std::string> held_navigation;
};

struct AppState {
    Config config;
    PermissionTable permissions;
    CommandHandler handler;
    std::weak_ptr<AppState> self;

    // Hand-over to the main loop (any thread).
    std::mutex queue_mutex;
    bool accepting = false;
    std::deque<std::function<void()>> queue;
    guint drain_source = 0;

    // Main thread only.
    support::GMainLoopPtr loop;
    bool loop_running = false;
    bool quit_requested = false;
    int exit_code = 0;
    support::GObjectPtr<WebKitWebContext> context;
    RequestBody request_body;  // the command channel's

    WindowRegistry windows;

    mutable std::mutex states_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;

    std::mutex listeners_mutex;
    std::vector<std::pair<std::string, std::function<void(const std::string&)>>> listeners;

    std::once_flag cleanup_once;
};

// Asks the loop to end with `code` (main thread). The first request wins.
void request_quit(AppState& app, int code);
// Ends the hand-over: later posts fail and queued routines are destroyed
// unrun (main thread, after the loop has returned).
void close_main_queue(AppState& app);
// True from the start of the run until the loop has ended.
bool loop_accepting(AppState& app);
// Records the calling thread as the main thread.
void mark_main_thread();

// Runs fn(window) on the main thread and waits; fails when the window or the
// loop is gone.
Status on_main_waited(const std::shared_ptr<WindowState>& window, std::function<Status(WindowState&)> fn);
// Runs fn(window) at once on the main thread, else queues it.
Status on_main_queued(const std::shared_ptr<WindowState>& window, std::function<void(WindowState&)> fn);

// Moves the window to the middle of its monitor's work area, for its pending
// or current size, and keeps it there while that size arrives (main thread).
void center_window(WindowState& window);
// A configure event of the window: its size as the window manager set it.
void window_configured(WindowState& window, int width, int height);

// Delivers a window event to the window's listeners (main thread).
void notify_window(WindowState& window, const WindowEvent& event);

// The window build, on the main thread.
Result<Window> build_window_on_main(AppState& app, WindowParams params);

}  // namespace loom::detail
