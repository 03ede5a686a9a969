#include "setup.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <webkit2/webkit2.h>

#include <url/url.hpp>

#include "boot_language.hpp"
#include "init_script.hpp"
#include "permission_policy.hpp"
#include "signin/signin.hpp"
#include "updater.hpp"

namespace shell {
namespace {

std::variant<loom::ExternalUrl, loom::AppPage> window_address(const std::string& load_address) {
    if (!loads_as_external(load_address)) return loom::AppPage{"index.html"};
    auto parsed = url::parse(load_address);
    if (!parsed) {
        // Both sources of the load address give https addresses that parse;
        // anything else is a fault in the shell itself.
        std::fprintf(stderr, "invalid start address: %s\n", parsed.error().reason.c_str());
        std::exit(EXIT_FAILURE);
    }
    return loom::ExternalUrl{parsed->href()};
}

std::optional<std::string> permission_host(const std::string& start_address) {
    auto parsed = url::parse(start_address);
    if (!parsed) return std::nullopt;
    return parsed->host();
}

void watch_for_sign_out(const loom::Window& window, const std::string& start_address) {
    // The hook holds the window weakly: the window keeps its listeners, and a
    // strong handle inside one would keep the window's state alive for ever.
    std::weak_ptr<loom::detail::WindowState> weak = window.state();
    (void)window.on_event([weak, start = start_address](const loom::WindowEvent& event) {
        if (auto state = weak.lock()) on_main_window_event(loom::Window(std::move(state)), start, event);
    });
    try {
        std::thread(signout_watcher, window, start_address).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "talvo desktop shell: cannot start the sign-out watcher: %s\n", e.what());
        std::exit(EXIT_FAILURE);
    }
}

}  // namespace

bool loads_as_external(std::string_view address) { return address.starts_with("http"); }

void enable_webrtc_media(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);  // owned by the view
    if (settings == nullptr) return;
    webkit_settings_set_enable_webrtc(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
}

loom::Status setup_app(loom::App& app, std::string title, std::string start_address) {
    register_update_slot(app);

    const std::string load_address = start_handoff(start_address);

    loom::WindowSpec spec;
    spec.label = std::string(kMainWindowLabel);
    spec.address = window_address(load_address);
    spec.title = std::move(title);
    spec.width = 1280;
    spec.height = 800;
    spec.min_width = 480;
    spec.min_height = 360;
    spec.maximized = true;
    spec.visible = true;
    spec.focused = true;
    spec.init_script = init_script(start_address, boot_language());
    // Drops are left to the engine and the page.
    spec.file_drop = false;

    auto window = app.build_window(std::move(spec));
    if (!window) return support::Unexpected(std::move(window).error());

    (void)window->with_webview(enable_webrtc_media);

    if (loads_as_external(start_address)) {
        (void)window->with_webview([host = permission_host(start_address)](WebKitWebView* view) {
            connect_permission_handler(view, host);
        });
    }

    if (shared_signin_enabled()) watch_for_sign_out(*window, start_address);
    return loom::ok();
}

}  // namespace shell
