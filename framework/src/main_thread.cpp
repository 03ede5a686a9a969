// Hand-over of routines to the main loop. Routines go through one queue of
// our own rather than one GLib source each, so that when the loop has ended
// the queue can be emptied at once: a routine that will never run is
// destroyed, which breaks any promise a waiting thread holds.
#include <atomic>
#include <thread>

#include "app_state.hpp"
#include "guarded.hpp"
#include "weak_holder.hpp"

namespace loom::detail {
namespace {

std::atomic<std::thread::id> g_main_thread{};

gboolean drain_queue(gpointer data) {
    auto app = lock_weak_holder<AppState>(data);
    if (!app) return G_SOURCE_REMOVE;
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(app->queue_mutex);
        batch.swap(app->queue);
        app->drain_source = 0;
    }
    for (auto& fn : batch) {
        run_guarded("a routine queued to the main thread", fn);
        fn = nullptr;  // captured state goes now, still on the main thread
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void mark_main_thread() { g_main_thread.store(std::this_thread::get_id()); }

bool on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

Status post_to_main(const std::shared_ptr<AppState>& app, std::function<void()> fn) {
    if (!app) return fail(kEventLoopGone);
    std::lock_guard lock(app->queue_mutex);
    if (!app->accepting) return fail(kEventLoopGone);
    app->queue.push_back(std::move(fn));
    if (app->drain_source == 0) {
        app->drain_source =
            g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, new_weak_holder(app), free_weak_holder<AppState>);
    }
    return ok();
}

bool loop_accepting(AppState& app) {
    std::lock_guard lock(app.queue_mutex);
    return app.accepting;
}

void close_main_queue(AppState& app) {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(app.queue_mutex);
        app.accepting = false;
        dropped.swap(app.queue);
        if (app.drain_source != 0) {
            g_source_remove(app.drain_source);
            app.drain_source = 0;
        }
    }
    // Destroyed unrun, outside the lock: a destructor may post again (and fail).
    dropped.clear();
}

void request_quit(AppState& app, int code) {
    if (app.quit_requested) return;
    app.quit_requested = true;
    app.exit_code = code;
    if (app.loop_running) g_main_loop_quit(app.loop.get());
}

}  // namespace loom::detail
