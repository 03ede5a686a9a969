// Building and running the application: GTK, the web context, the setup
// routine and the main loop.
#include <atomic>
#include <cstdio>

#include <loom/app.hpp>

#include "app_state.hpp"
#include "fatal.hpp"
#include "web_context.hpp"
#include "web_sandbox.hpp"

namespace loom {
namespace detail {
namespace {

std::atomic<bool> g_started{false};

void set_default_icon(const Icon& icon) {
    if (icon.width <= 0 || icon.height <= 0) return;
    const auto stride = static_cast<std::size_t>(icon.width) * 4;
    if (icon.rgba.size() != stride * static_cast<std::size_t>(icon.height)) return;
    // The pixels are the configuration's, alive for the whole run; GdkPixbuf
    // copies them all the same so that it owns what it draws.
    support::GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = support::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, static_cast<int>(stride)));
    if (pixbuf) gtk_window_set_default_icon(pixbuf.get());
}

void shut_down(AppState& app) {
    app.loop_running = false;
    close_main_queue(app);
    // Windows go while the engine's objects can still be released here.
    for (const auto& window : app.windows.all()) {
        if (window->window != nullptr) gtk_widget_destroy(window->window);
    }
    app.windows.clear();
    app.context.reset();
    // Handles held elsewhere (tasks, threads) keep the state alive; what is
    // left in it must be safe to drop on any thread.
    app.handler = nullptr;
}

}  // namespace
}  // namespace detail

AppBuilder& AppBuilder::command_handler(std::function<bool(Invocation&)> handler) {
    handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(std::function<Status(App&)> routine) {
    setup_ = std::move(routine);
    return *this;
}

AppBuilder& AppBuilder::toolkit_started(std::function<void()> routine) {
    toolkit_started_ = std::move(routine);
    return *this;
}

Result<int> AppBuilder::run(Config config) {
    if (detail::g_started.exchange(true)) return fail("the application is already running");

    // The application runs on its own in every process: no uniqueness on the
    // session bus, no hand-over to a first instance.
    if (!config.identifier.empty()) g_set_prgname(config.identifier.c_str());
    if (!config.product_name.empty()) g_set_application_name(config.product_name.c_str());
    // The trial run of the sandbox costs a few milliseconds of namespace set-up
    // in the kernel; GTK's start takes longer, so it is hidden behind it.
    auto sandbox_probe = detail::SandboxProbe::start();
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot initialise GTK (no display?)");
    detail::mark_main_thread();
    if (toolkit_started_) toolkit_started_();

    auto permissions = detail::resolve_permissions(config.permission_rules, config.capabilities);
    if (!permissions) return support::Unexpected(std::move(permissions).error());

    auto state = std::make_shared<detail::AppState>();
    state->self = state;
    state->config = std::move(config);
    state->permissions = std::move(*permissions);
    state->handler = std::move(handler_);
    state->loop.reset(g_main_loop_new(nullptr, FALSE));

    // Pages run all the same where the sandbox cannot start, as they would
    // with an engine built without it; the user is told why.
    const auto sandbox = sandbox_probe.verdict();
    if (!sandbox) {
        std::fprintf(stderr, "loom: web content runs without the engine's sandbox: %s\n",
                     sandbox.error().message.c_str());
    }
    if (auto context = detail::create_web_context(*state, sandbox.has_value()); !context) {
        return support::Unexpected(std::move(context).error());
    }
    detail::set_default_icon(state->config.default_icon);

    {
        std::lock_guard lock(state->queue_mutex);
        state->accepting = true;
    }

    if (setup_) {
        App app(state);
        auto status = setup_(app);
        if (!status) detail::fatal("loom: setup failed: " + status.error().message);
    }

    // Nothing would ever end a loop without windows. Queued behind what
    // setup queued, so that an exit it asked for keeps its code.
    (void)detail::post_to_main(state, [app = state.get()] {
        if (app->windows.empty()) detail::request_quit(*app, 0);
    });
    if (!state->quit_requested) {
        state->loop_running = true;
        g_main_loop_run(state->loop.get());
    }
    detail::shut_down(*state);
    App(state).exit_cleanup();
    return state->exit_code;
}

}  // namespace loom
