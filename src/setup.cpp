#include "setup.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <webkit2/webkit2.h>

#include <url/url.hpp>

#include "locale/boot_language.hpp"
#include "page/init_script.hpp"
#include "page/own_page.hpp"
#include "permissions/permission_handler.hpp"
#include "process/detached_thread.hpp"
#include "process/end_process.hpp"
#include "signin/signin.hpp"
#include "updater/update_commands.hpp"

namespace shell {
namespace {

void watch_for_sign_out(const loom::Window& window, const std::string& start_address) {
    // The hook holds the window weakly: the window keeps its listeners, and a
    // strong handle inside one would keep the window's state alive for ever.
    (void)window.on_event([weak = window.downgrade(), start = start_address](const loom::WindowEvent& event) {
        if (auto strong = weak.lock()) on_main_window_event(*strong, start, event);
    });
    start_detached([window, start = start_address]() mutable { signout_watcher(std::move(window), std::move(start)); },
                   "talvo desktop shell: cannot start the sign-out watcher");
}

}  // namespace

bool loads_as_external(std::string_view address) { return address.starts_with("http"); }

support::Expected<std::string, std::string> external_href(std::string_view load_address) {
    auto parsed = url::parse(load_address);
    if (!parsed) return support::Unexpected("invalid start address: " + parsed.error().reason);
    return parsed->href();
}

support::Expected<loom::WindowParams, std::string> main_window_params(std::string title, std::string_view load_address,
                                                                      std::string_view start_address,
                                                                      std::string_view boot_language) {
    loom::WindowParams params;
    params.label = std::string(kMainWindowLabel);
    if (loads_as_external(load_address)) {
        auto href = external_href(load_address);
        if (!href) return support::Unexpected(std::move(href).error());
        params.address = loom::ExternalUrl{std::move(*href)};
    } else {
        params.address = loom::AppPage{"index.html"};
    }
    params.title = std::move(title);
    params.width = 1280;
    params.height = 800;
    params.min_width = 480;
    params.min_height = 360;
    params.maximized = true;
    params.visible = true;
    params.focused = true;
    params.init_script = init_script(start_address, boot_language);
    // Drops are left to the engine and the page.
    params.file_drop = false;
    return params;
}

std::optional<std::string> permission_host_for(std::string_view start_address) {
    if (!loads_as_external(start_address)) return std::nullopt;
    auto parsed = url::parse(start_address);
    if (!parsed) return std::nullopt;
    return parsed->host();
}

void enable_webrtc_media(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);  // owned by the view
    if (settings == nullptr) return;
    webkit_settings_set_enable_webrtc(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
}

loom::Status setup_app(loom::App& app, std::string title, std::string start_address, const PendingHandoff& handoff) {
    register_update_slot(app);

    // While the hand-off runs beside, the window and its web view are made
    // with nothing loaded, and the first load waits for the hand-off's answer.
    // Both answers (hand-off or start address) are external https addresses
    // then; only a start address of another kind is loaded at once.
    const bool first_load_later = handoff.runs_beside() && loads_as_external(start_address);
    const std::string load_address = first_load_later ? start_address : handoff.wait();

    auto params = main_window_params(std::move(title), load_address, start_address, boot_language());
    if (!params) {
        // Both sources of the load address give https addresses that parse;
        // this is a fault in the shell itself.
        std::fprintf(stderr, "%s\n", params.error().c_str());
        (void)handoff.wait();
        end_process(EXIT_FAILURE);
    }
    params->load_at_build = !first_load_later;

    auto window = app.build_window(std::move(*params));
    if (!window) {
        // The framework ends the process on a failed setup.
        (void)handoff.wait();
        return support::Unexpected(std::move(window).error());
    }

    if (first_load_later) {
        auto href = external_href(handoff.wait());
        if (!href) {
            std::fprintf(stderr, "%s\n", href.error().c_str());
            end_process(EXIT_FAILURE);
        }
        (void)window->navigate(std::move(*href));
    }

    (void)window->with_native_view(enable_webrtc_media);

    if (loads_as_external(start_address)) {
        (void)window->with_native_view([weak = window->downgrade(), host = permission_host_for(start_address)](
                                           WebKitWebView* view) { connect_permission_handler(view, weak, host); });
    }

    if (shared_signin_enabled()) watch_for_sign_out(*window, start_address);
    return loom::ok();
}

}  // namespace shell
