#include <loom/app.hpp>

#include <cstdio>

#include "app_state.hpp"
#include "event_name.hpp"
#include "events.hpp"

namespace loom {

namespace detail {

std::shared_ptr<void> find_state(const AppState& app, std::type_index type) {
    std::lock_guard lock(app.states_mutex);
    auto it = app.states.find(type);
    return it == app.states.end() ? nullptr : it->second;
}

std::shared_ptr<void> insert_state(AppState& app, std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(app.states_mutex);
    auto [it, inserted] = app.states.try_emplace(type, std::move(value));
    return it->second;
}

}  // namespace detail

App::App(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

Result<Window> App::build_window(WindowParams params) const {
    if (!state_) return fail(kEventLoopGone);
    auto built = run_on_main_sync([app = state_, params = std::move(params)]() mutable {
        return detail::build_window_on_main(*app, std::move(params));
    });
    if (!built) return support::Unexpected(std::move(built).error());
    return std::move(*built);
}

std::optional<Window> App::get_window(std::string_view label) const {
    if (!state_) return std::nullopt;
    auto window = state_->windows.find(label);
    if (!window || !window->alive.load()) return std::nullopt;
    return Window(std::move(window));
}

Status App::exit(int code) const {
    // Queued even on the main thread: during setup the loop is not running
    // yet, and the request takes effect as soon as it is.
    return detail::post_to_main(state_, [app = state_, code] { detail::request_quit(*app, code); });
}

void App::exit_cleanup() const {
    if (!state_) return;
    std::call_once(state_->cleanup_once, [] {
        // The engine's network process writes cookies as they change; what is
        // left to us is our own buffered output.
        std::fflush(nullptr);
    });
}

Status App::emit(std::string_view event, std::string payload_json) const {
    if (auto valid = detail::check_event_name(event); !valid) return valid;
    // The page reads the payload text as it stands (its member order is the
    // caller's) with JSON.parse, so it must be exactly one JSON text; the
    // library would read a NUL byte as the end of its input.
    if (payload_json.find('\0') != std::string::npos || !nlohmann::json::accept(payload_json)) {
        return fail("event payload is not JSON");
    }
    if (!state_) return fail(kEventLoopGone);
    if (detail::on_main_thread()) {
        if (!detail::loop_accepting(*state_)) return fail(kEventLoopGone);
        detail::deliver_event(*state_, std::string(event), payload_json);
        return ok();
    }
    return detail::post_to_main(state_, [app = state_, name = std::string(event), payload = std::move(payload_json)] {
        detail::deliver_event(*app, name, payload);
    });
}

Status App::listen(std::string_view event, std::function<void(const std::string&)> listener) const {
    if (auto valid = detail::check_event_name(event); !valid) return valid;
    if (!state_) return fail(kEventLoopGone);
    std::lock_guard lock(state_->listeners_mutex);
    state_->listeners.emplace_back(std::string(event), std::move(listener));
    return ok();
}

Status App::run_on_main(std::function<void()> routine) const {
    return detail::post_to_main(state_, std::move(routine));
}

}  // namespace loom
