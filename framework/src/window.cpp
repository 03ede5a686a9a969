// Window operations. Each runs on the main thread: the waited ones through
// run_on_main_sync, the queued ones through the main queue.
#include <cmath>
#include <utility>

#include <loom/app.hpp>
#include <loom/window.hpp>

#include "app_state.hpp"
#include "logical_pixels.hpp"
#include "page_address.hpp"
#include "weak_holder.hpp"

namespace loom {
namespace detail {
namespace {

// Ends one clearing started by clear_browsing_data(). The finish call comes before the test for
// the window, so that an error is collected and freed even when the window has gone.
void on_cleared(GObject* source, GAsyncResult* result, gpointer data) {
    auto window = take_weak_holder<WindowState>(data);
    GError* raw_error = nullptr;
    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &raw_error);
    support::GErrorPtr error(raw_error);  // nobody waits for the outcome
    if (!window) return;
    // Clearings may overlap: with two in flight the first to end leaves 1 and the held navigation
    // waits, the second leaves 0 and releases it.
    if (--window->clears_in_flight > 0 || !window->alive.load()) return;
    // The slot is emptied before loading, so that an address is loaded once.
    if (auto held = std::exchange(window->held_navigation, std::nullopt)) load_page(*window, *held);
}

constexpr gint64 kRecenterWindow = 1'000'000;  // microseconds

// Moves a window of the given size to the middle of its monitor's work area. A window that is not
// realized yet has no GdkWindow to locate it by; the primary monitor stands in, then the first
// one, and with no monitor at all the placement is left to GTK.
void move_to_center(GtkWindow* window, int width, int height) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    GdkMonitor* monitor = native != nullptr ? gdk_display_get_monitor_at_window(display, native)
                                            : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        return;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // The work area has an origin of its own: on a second monitor at x 1920, 1920 wide, an 800
    // wide window goes to 1920 + (1920 - 800) / 2 = 2480.
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

}  // namespace

// Centres at once and notes the size it did so for. A size change that arrives within the next
// second makes window_configured() centre again, because the position was worked out for the old
// size.
void center_window(WindowState& w) {
    GtkWindow* window = GTK_WINDOW(w.window);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    // A resize asked for and not yet carried out: centre for the new size.
    if (w.requested_width > 0) {
        width = w.requested_width;
        height = w.requested_height;
    }
    move_to_center(window, width, height);
    w.centred_width = width;
    w.centred_height = height;
    // Leaving full screen or the maximised state also changes the size later.
    w.recenter_until = g_get_monotonic_time() + kRecenterWindow;
}

// Takes the size of each configure event. Such events also report mere moves, so an unchanged size
// leaves a pending request alone.
void window_configured(WindowState& w, int width, int height) {
    // The asked-for size has arrived, or the window manager chose another
    // (a minimum size, the screen's bounds): either way it is no longer pending.
    if (width != w.configured_width || height != w.configured_height) w.requested_width = w.requested_height = 0;
    w.configured_width = width;
    w.configured_height = height;
    // The bookkeeping above is needed at any time; only the centring has a time limit, so that a
    // user's later resize does not make the window jump.
    if (g_get_monotonic_time() >= w.recenter_until) return;
    // The move below causes a configure event of its own; with the size unchanged it ends here
    // instead of moving again.
    if (width == w.centred_width && height == w.centred_height) return;
    move_to_center(GTK_WINDOW(w.window), width, height);
    w.centred_width = width;
    w.centred_height = height;
}

// Runs fn on the main thread and waits for its Status. Whether the window lives is asked twice:
// here to refuse early, and again on the main thread, since it may be destroyed in between. The
// captured pointer keeps the WindowState valid, not the native window.
Status on_main_waited(const std::shared_ptr<WindowState>& window, std::function<Status(WindowState&)> fn) {
    if (!window || !window->alive.load()) return fail(kWindowNotFound);
    auto app = window->app.lock();
    if (!app) return fail(kEventLoopGone);
    auto result = App(app).run_on_main_sync([window, fn = std::move(fn)]() -> Status {
        if (!window->alive.load()) return fail(kWindowNotFound);
        return fn(*window);
    });
    // Two layers: the outer error means that the call itself failed, the inner Status is what fn
    // answered.
    if (!result) return support::Unexpected(std::move(result).error());
    return std::move(*result);
}

// On the main thread fn has already run when this returns. From another thread the answer covers
// only the posting: if the window dies before its turn, fn is dropped without an error.
Status on_main_queued(const std::shared_ptr<WindowState>& window, std::function<void(WindowState&)> fn) {
    if (!window || !window->alive.load()) return fail(kWindowNotFound);
    if (on_main_thread()) {
        fn(*window);
        return ok();
    }
    return post_to_main(window->app.lock(), [window, fn = std::move(fn)] {
        if (window->alive.load()) fn(*window);
    });
}

}  // namespace detail

using detail::logical_pixels;
using detail::on_main_queued;
using detail::on_main_waited;
using detail::WindowState;

Window::Window(std::shared_ptr<detail::WindowState> state) : state_(std::move(state)) {}

const std::string& Window::label() const {
    // An empty handle still has to return a reference, so it needs a string that outlives the
    // call.
    static const std::string none;
    return state_ ? state_->label : none;
}

bool Window::alive() const { return state_ && state_->alive.load(); }

WeakWindow Window::downgrade() const { return WeakWindow(state_); }

std::optional<Window> WeakWindow::lock() const {
    auto state = state_.lock();
    // The state can outlive its window while somebody holds it, so a successful lock alone does
    // not prove that the window is there.
    if (!state || !state->alive.load()) return std::nullopt;
    return Window(std::move(state));
}

Status Window::show() const {
    return on_main_waited(state_, [](WindowState& w) {
        gtk_widget_show(w.window);
        return ok();
    });
}

Status Window::hide() const {
    return on_main_waited(state_, [](WindowState& w) {
        gtk_widget_hide(w.window);
        return ok();
    });
}

Status Window::close() const {
    return on_main_waited(state_, [](WindowState& w) {
        // Straight to destruction: gtk_window_close would wait for an idle
        // turn and do nothing at all for a window that was never shown.
        detail::notify_window(w, WindowEvent{.kind = WindowEvent::Kind::Closing});
        // A listener told of Closing may have destroyed the window already; on_destroy() has then
        // set the pointer to null. Otherwise this call leads to on_destroy(), which reports Gone.
        if (w.window != nullptr) gtk_widget_destroy(w.window);
        return ok();
    });
}

Status Window::focus() const {
    return on_main_waited(state_, [](WindowState& w) {
        gtk_window_present(GTK_WINDOW(w.window));
        return ok();
    });
}

Status Window::maximize() const {
    return on_main_waited(state_, [](WindowState& w) {
        gtk_window_maximize(GTK_WINDOW(w.window));
        return ok();
    });
}

Status Window::unmaximize() const {
    return on_main_waited(state_, [](WindowState& w) {
        gtk_window_unmaximize(GTK_WINDOW(w.window));
        return ok();
    });
}

Status Window::set_fullscreen(bool on) const {
    return on_main_waited(state_, [on](WindowState& w) {
        if (on) {
            gtk_window_fullscreen(GTK_WINDOW(w.window));
        } else {
            gtk_window_unfullscreen(GTK_WINDOW(w.window));
        }
        return ok();
    });
}

Status Window::set_decorations(bool on) const {
    return on_main_waited(state_, [on](WindowState& w) {
        gtk_window_set_decorated(GTK_WINDOW(w.window), on ? TRUE : FALSE);
        return ok();
    });
}

Status Window::center() const {
    return on_main_waited(state_, [](WindowState& w) {
        detail::center_window(w);
        return ok();
    });
}

Status Window::set_size(double width, double height) const {
    // The finite test also catches NaN, which would pass both comparisons with zero.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
        return fail("invalid window size");
    }
    return on_main_waited(state_, [width, height](WindowState& w) {
        const int wi = logical_pixels(width), hi = logical_pixels(height);
        // The default size is what GTK restores to; the resize is what a
        // mapped window takes now.
        gtk_window_set_default_size(GTK_WINDOW(w.window), wi, hi);
        gtk_window_resize(GTK_WINDOW(w.window), wi, hi);
        // Kept until window_configured() sees a new size, so that center() called straight after
        // set_size(1000, 700) works with 1000 by 700 and not with the size the window still has.
        w.requested_width = wi;
        w.requested_height = hi;
        return ok();
    });
}

Result<std::string> Window::url() const {
    std::string address;
    // Capturing a local by reference is sound because on_main_waited() does not return before the
    // routine is done.
    auto status = on_main_waited(state_, [&address](WindowState& w) -> Status {
        address = w.committed_address;
        return ok();
    });
    if (!status) return support::Unexpected(std::move(status).error());
    return address;
}

Status Window::navigate(std::string href) const {
    return on_main_queued(state_, [href = std::move(href)](WindowState& w) {
        // The clearing's end makes it, so that the new page's requests do not
        // carry the data that is being removed.
        if (w.clears_in_flight > 0) {
            // There is one slot: a second navigation during the same clearing replaces the first.
            w.held_navigation = href;
            return;
        }
        detail::load_page(w, href);
    });
}

Status Window::clear_browsing_data() const {
    // The routine receives a plain reference, while the holder is made from a shared pointer,
    // hence the weak one carried along. on_main_queued() keeps the state alive during the call, so
    // the lock succeeds.
    return on_main_queued(state_, [weak = std::weak_ptr<WindowState>(state_)](WindowState& w) {
        WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(w.webview);
        // Counted before the clearing starts, so that navigate() holds addresses back from here
        // on. on_cleared() takes it off again.
        ++w.clears_in_flight;
        // A time span of 0 removes data of any age. Each clearing gets a holder of its own, which
        // on_cleared() frees.
        webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, detail::on_cleared,
                                          detail::new_weak_holder(weak.lock()));
    });
}

// The view is not null when the routine gets it: on_destroy() turns alive to false before it
// clears the pointer, on the same thread.
Status Window::with_native_view(std::function<void(WebKitWebView*)> routine) const {
    return on_main_queued(state_, [routine = std::move(routine)](WindowState& w) { routine(w.webview); });
}

// Waited for, so that the listener is in place for any event sent after this returns.
Status Window::on_event(std::function<void(const WindowEvent&)> listener) const {
    return on_main_waited(state_, [listener = std::move(listener)](WindowState& w) {
        w.listeners.push_back(listener);
        return ok();
    });
}

}  // namespace loom
