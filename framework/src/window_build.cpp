// Building a window with its web view, and the native signals that feed the
// window's events.
#include <cmath>

#include "app_state.hpp"
#include "command_script.hpp"
#include "drag_drop.hpp"
#include "events.hpp"
#include "guarded.hpp"
#include "logical_pixels.hpp"
#include "origin.hpp"
#include "page_address.hpp"

namespace loom::detail {
namespace {

// A WebKitUserScript is a reference-counted boxed type and not a GObject, so it needs a deleter of
// its own.
struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

void add_script(WebKitUserContentManager* manager, std::string_view source, WebKitUserContentInjectedFrames frames) {
    // A string_view need not end in a null byte, which the C function relies on.
    const std::string text(source);
    UserScriptPtr script(
        webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    // The manager takes its own reference; the one held here is dropped on return.
    webkit_user_content_manager_add_script(manager, script.get());
}

// The signals carry a raw pointer. It stays valid because on_destroy() disconnects the handlers
// before the registry lets go of the state.
WindowState& state_of(gpointer data) { return *static_cast<WindowState*>(data); }

// Reports a close that comes from the window manager. FALSE lets GTK go on to destroy the window,
// which ends in on_destroy().
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    notify_window(state_of(data), WindowEvent{.kind = WindowEvent::Kind::Closing});
    return FALSE;  // the window closes
}

gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
    notify_window(state_of(data), WindowEvent{.kind = WindowEvent::Kind::Focus, .focused = true});
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
    notify_window(state_of(data), WindowEvent{.kind = WindowEvent::Kind::Focus, .focused = false});
    return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    window_configured(state_of(data), event->width, event->height);
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    page_load_changed(state_of(data), event);
    // Subscriptions belong to a document; a new one starts with none.
    if (event == WEBKIT_LOAD_COMMITTED) clear_subscriptions(state_of(data));
}

void on_uri_changed(GObject*, GParamSpec*, gpointer data) { page_address_changed(state_of(data)); }

// The document died with its process, and no commit follows by itself that would drop its
// subscriptions.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    clear_subscriptions(state_of(data));
}

// Takes a window out of service, whichever way it was destroyed. The order counts: alive turns
// false first, so that work still queued for the window is refused, then the handlers and pointers
// go, then listeners hear Gone, and the registry entry goes last.
void on_destroy(GtkWidget*, gpointer data) {
    WindowState& raw = state_of(data);
    auto app = raw.app.lock();
    // The registry holds the last strong reference; keep one while we work.
    std::shared_ptr<WindowState> keep = app ? app->windows.find(raw.label) : nullptr;

    raw.alive.store(false);
    // Nothing of GTK may call in with this state once the window has gone.
    if (raw.window != nullptr) g_signal_handlers_disconnect_by_data(raw.window, &raw);
    if (raw.webview != nullptr) g_signal_handlers_disconnect_by_data(raw.webview, &raw);
    // With null here WindowRegistry::find_by_view() no longer finds the window, and close() knows
    // that there is nothing left to destroy.
    raw.webview = nullptr;
    raw.window = nullptr;
    notify_window(raw, WindowEvent{.kind = WindowEvent::Kind::Gone});
    // Listeners may hold handles of this window; they go with it.
    raw.listeners.clear();
    raw.subscriptions.clear();
    raw.held_navigation.reset();

    if (app) {
        // Removed after the Gone listeners have run. A listener that opens a window with the same
        // label is therefore refused, while one with another label keeps the registry from being
        // empty and the application from quitting.
        app->windows.remove(&raw);
        if (app->windows.empty()) request_quit(*app, 0);
    }
}

std::string address_text(const std::variant<ExternalUrl, AppPage>& address) {
    return std::holds_alternative<ExternalUrl>(address) ? std::get<ExternalUrl>(address).href
                                                        : app_page_address(std::get<AppPage>(address).path);
}

}  // namespace

void notify_window(WindowState& window, const WindowEvent& event) {
    // A listener may register another, or close the window.
    auto listeners = window.listeners;
    for (const auto& listener : listeners) run_guarded("a window event listener", [&] { listener(event); });
}

// Builds, registers and connects a window, then loads and shows it as the parameters ask. The
// refusals come before any widget exists, so they leave nothing to undo.
Result<Window> build_window_on_main(AppState& app, WindowParams params) {
    if (params.label.empty()) return fail("a window label must not be empty");
    if (app.windows.find(params.label)) return fail("a window with label `" + params.label + "` already exists");
    if (!app.context) return fail(kEventLoopGone);

    auto state = std::make_shared<WindowState>();
    state->label = params.label;
    state->app = app.self;
    state->file_drop = params.file_drop;

    auto content = support::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // The command object first: the main frame's own script may use it.
    if (app.config.global_command_object) {
        add_script(content.get(), command_object_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    }
    if (!params.init_script.empty()) {
        add_script(content.get(), params.init_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    }

    // Both properties can be set only at construction, so the scripts' manager and the shared
    // context have to be ready by now.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.context.get(),
                                              "user-content-manager", content.get(), nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), params.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), logical_pixels(params.width), logical_pixels(params.height));
    // Two separate constraints; GTK turns the web view's request into the
    // window's minimum size.
    gtk_widget_set_size_request(view, params.min_width ? logical_pixels(*params.min_width) : -1,
                                params.min_height ? logical_pixels(*params.min_height) : -1);
    // The window takes over the view's floating reference, so destroying the window destroys the
    // view too.
    gtk_container_add(GTK_CONTAINER(window), view);

    state->window = window;
    state->webview = WEBKIT_WEB_VIEW(view);
    // Set before the registration: once registered, the state can be found by other threads, which
    // test alive.
    state->alive.store(true);
    (void)app.windows.add(state);  // the label was checked above, on this same thread

    // A raw pointer, so that the signals do not own the state; the registry's entry keeps it alive
    // until on_destroy().
    WindowState* raw = state.get();
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), raw);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), raw);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
    g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), raw);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), raw);
    if (params.file_drop) connect_file_drop(*raw);

    // Loading waits until the signals are connected, so that the first page's load and address
    // changes are seen.
    if (params.load_at_build) load_page(*raw, address_text(params.address));

    // Asked for before the window is shown, so that it need not appear at its normal size first.
    if (params.maximized) gtk_window_maximize(GTK_WINDOW(window));
    // Showing a window does not show its child. This is done for a hidden window too, so that
    // Window::show() later has only the window to show.
    gtk_widget_show(view);
    if (params.visible) {
        if (params.focused) {
            gtk_window_present(GTK_WINDOW(window));
        } else {
            // GTK reads this when the window is mapped, so it has to precede the show.
            gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
            gtk_widget_show(window);
        }
    }
    return Window(std::move(state));
}

}  // namespace loom::detail
