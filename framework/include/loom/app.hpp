// The application: builder, handle, event loop, registered state, events and
// main-thread dispatch.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include <loom/config.hpp>
#include <loom/error.hpp>
#include <loom/window.hpp>

namespace loom {

struct Invocation;

namespace detail {
struct AppState;
bool on_main_thread();
// Queues fn to the main loop; fails when the loop is gone.
Status post_to_main(const std::shared_ptr<AppState>& app, std::function<void()> fn);
std::shared_ptr<void> find_state(const AppState& app, std::type_index type);
std::shared_ptr<void> insert_state(AppState& app, std::type_index type, std::shared_ptr<void> value);

// What run_on_main_sync answers for a routine of type F.
template <class F>
using SyncValue = std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, support::Unit, std::invoke_result_t<F&>>;

// The routine's result, or an error when it threw: nothing may unwind into
// the main loop, nor across the hand-over to a waiting thread.
template <class F>
Result<SyncValue<F>> run_caught(F& routine) {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            routine();
            return support::Unit{};
        } else {
            return routine();
        }
    } catch (const std::exception& e) {
        return fail(std::string("a routine on the main thread failed: ") + e.what());
    } catch (...) {
        return fail("a routine on the main thread failed");
    }
}
}  // namespace detail

class App {
public:
    explicit App(std::shared_ptr<detail::AppState> state);

    // Builds a window and its web view (on the main thread; waited for).
    Result<Window> build_window(WindowParams params) const;
    std::optional<Window> get_window(std::string_view label) const;

    // Asks the event loop to end with `code`; fails when it is already gone.
    Status exit(int code) const;
    // Flushes the process's buffered standard output and error streams, once
    // per run; the run does it itself when its loop ends. For a caller that
    // ends the process without the loop's help (after exit() failed). Website
    // data needs nothing: the engine writes cookies as they change.
    void exit_cleanup() const;

    // Registers state under its type; the first value registered for a type is kept.
    template <class T, class... Args>
    T& register_state(Args&&... args) const {
        auto fresh = std::make_shared<T>(std::forward<Args>(args)...);
        return *static_cast<T*>(detail::insert_state(*state_, typeid(T), std::move(fresh)).get());
    }
    template <class T>
    T* state() const {
        if (!state_) return nullptr;
        return static_cast<T*>(detail::find_state(*state_, typeid(T)).get());
    }

    // Sends an event with a JSON payload text to every web view whose page
    // listens for it, then to the in-process listeners. The name must follow
    // the framework's rule (letters, digits, '-', '/', ':', '_').
    Status emit(std::string_view event, std::string payload_json) const;
    Status listen(std::string_view event, std::function<void(const std::string& payload_json)> listener) const;

    // Queues a routine to the main thread.
    Status run_on_main(std::function<void()> routine) const;

    // Runs a routine on the main thread and waits for its result; runs it at
    // once when already there, so it never deadlocks on the main thread. A
    // routine that throws gives an error result.
    template <class F>
    auto run_on_main_sync(F&& routine) const -> Result<detail::SyncValue<F>> {
        if (detail::on_main_thread()) return detail::run_caught(routine);
        auto promise = std::make_shared<std::promise<Result<detail::SyncValue<F>>>>();
        auto future = promise->get_future();
        // The routine owns the only reference to the promise: dropped unrun,
        // it breaks the promise and the wait below ends.
        auto posted =
            detail::post_to_main(state_, [promise = std::move(promise), fn = std::forward<F>(routine)]() mutable {
                promise->set_value(detail::run_caught(fn));
            });
        if (!posted) return support::Unexpected(posted.error());
        try {
            return future.get();
        } catch (const std::future_error&) {
            return fail(kEventLoopGone);
        }
    }

private:
    std::shared_ptr<detail::AppState> state_;
};

class AppBuilder {
public:
    AppBuilder& command_handler(std::function<bool(Invocation&)> handler);
    AppBuilder& setup(std::function<Status(App&)> routine);
    // Runs on the main thread as soon as GTK has started, before the web
    // context and the setup routine: for work that can go on beside the
    // engine's own start. Before GTK's start the process environment is
    // still being changed (GTK unsets the start-up notification variables),
    // so a thread started earlier could read it mid-change.
    AppBuilder& toolkit_started(std::function<void()> routine);

    // Builds the application and runs its event loop until the last window
    // has closed or an exit was requested; returns the exit code. A setup
    // routine that leaves no window and asks for no exit ends the run at once
    // with 0 (nothing could ever end the loop). A failed
    // setup routine is fatal: the framework prints its own message and ends
    // the process. Errors are failures to build or run the application.
    Result<int> run(Config config);

private:
    std::function<bool(Invocation&)> handler_;
    std::function<Status(App&)> setup_;
    std::function<void()> toolkit_started_;
};

}  // namespace loom
