// Windows, each with one web view, found by label. A Window is a cheap
// handle: copies refer to the same native window, and every operation may be
// called from any thread (off the main thread it is carried out there).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <loom/error.hpp>

typedef struct _WebKitWebView WebKitWebView;

namespace loom {

struct ExternalUrl {
    std::string href;  // already normalised by the caller's URL parser
};
struct AppPage {
    std::string path;  // a built-in page, e.g. "index.html"
};

struct WindowParams {
    std::string label;
    std::variant<ExternalUrl, AppPage> address = AppPage{"index.html"};
    std::string title;
    double width = 800;  // inner size, logical pixels
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    bool maximized = false;
    bool visible = true;
    bool focused = true;
    std::string init_script;  // main frame only, before the page's own scripts
    bool file_drop = true;    // the framework's own file drag-and-drop handling
    // False: the web view is made with nothing loaded and `address` unused;
    // the first navigate() makes its first load. For a caller that learns
    // the first address while the engine starts.
    bool load_at_build = true;
};

struct WindowEvent {
    // FilesDropped only with WindowParams::file_drop on: files dropped on the web view.
    enum class Kind { Focus, Closing, Gone, FilesDropped };
    Kind kind;
    bool focused = false;              // for Focus: gained (true) or lost (false)
    std::vector<std::string> paths{};  // for FilesDropped: the dropped files
    int x = 0;                         // for FilesDropped: where, in the web view's logical pixels
    int y = 0;
};

namespace detail {
struct WindowState;
}

class WeakWindow;

class Window {
public:
    explicit Window(std::shared_ptr<detail::WindowState> state);

    const std::string& label() const;

    // Waited for; each answers success or the reason it failed.
    Status show() const;
    Status hide() const;
    Status close() const;
    Status focus() const;
    Status maximize() const;
    Status unmaximize() const;
    Status set_fullscreen(bool on) const;
    Status set_decorations(bool on) const;
    Status center() const;
    Status set_size(double width, double height) const;  // inner, logical pixels

    // The address of the document the web view's main frame has committed:
    // the page that is shown and that calls commands, never the target of a
    // load still pending ("about:blank" before the first commit). Follows
    // same-document navigations (history.pushState, fragments). Waited for.
    Result<std::string> url() const;

    // Queued (not waited for) when called off the main thread; run at once on
    // it. They fail only when the window or the event loop is already gone.
    // A navigation asked for while browsing data is being cleared is held
    // and made once the clearing has finished (only the last one asked for).
    Status navigate(std::string href) const;
    Status clear_browsing_data() const;
    Status with_native_view(std::function<void(WebKitWebView*)> routine) const;

    // Registers a listener for this window's events; runs on the main thread.
    Status on_event(std::function<void(const WindowEvent&)> listener) const;

    // True while the native window exists.
    bool alive() const;

    // A handle that does not keep the window's state alive (for listeners
    // the window itself holds).
    WeakWindow downgrade() const;

private:
    std::shared_ptr<detail::WindowState> state_;
};

class WeakWindow {
public:
    WeakWindow() = default;
    // The window, while a strong handle exists and the native window is alive.
    std::optional<Window> lock() const;

private:
    friend class Window;
    explicit WeakWindow(std::weak_ptr<detail::WindowState> state) : state_(std::move(state)) {}
    std::weak_ptr<detail::WindowState> state_;
};

}  // namespace loom
