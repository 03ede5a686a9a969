// The three update commands as the dispatcher calls them, and the thread
// that ends the application once an installer runs.
#include "updater.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <pthread.h>

#include "commands.hpp"
#include "download_dir.hpp"
#include "process.hpp"
#include "update_core.hpp"
#include "update_progress.hpp"
#include "update_slot.hpp"

namespace shell {
namespace {

loom::Status emit_update_progress(const loom::App& app, const UpdateProgress& progress) {
    return app.emit(kUpdateProgressEvent, update_progress_json(progress));
}

void exit_after_installer_start(const loom::App& app) {
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    if (!app.exit(0)) {
        // The event loop is already gone: do what it would have done.
        app.exit_cleanup();
        std::exit(0);
    }
}

void* exit_thread_main(void* raw) {
    std::unique_ptr<loom::App> app(static_cast<loom::App*>(raw));
    exit_after_installer_start(*app);
    return nullptr;
}

// pthread rather than std::thread: a failed start is an error code here, not
// an exception, and it ends the process either way.
void start_exit_thread(const loom::App& app) {
    auto owned = std::make_unique<loom::App>(app);
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, exit_thread_main, owned.get()) != 0) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    owned.release();  // the thread owns it now
    ::pthread_detach(thread);
}

template <class T>
Reply from_outcome(update::Outcome<T> outcome) {
    if (!outcome) return loom::fail(std::move(outcome).error());
    return nlohmann::json(std::move(*outcome));
}

}  // namespace

void register_update_slot(const loom::App& app) {
    app.manage<UpdateSlot>();
}

Reply talvo_update_begin(loom::Invocation& call) {
    auto slot = call.state<UpdateSlot>();
    if (!slot) return loom::fail(slot.error().message);
    auto filename = call.required_string("filename");
    if (!filename) return loom::fail(filename.error().message);
    auto total = call.optional_unsigned("total");
    if (!total) return loom::fail(total.error().message);
    return from_outcome(update::begin(**slot, *filename, total->value_or(0), download_dir_from_env()));
}

Reply talvo_update_chunk(loom::Invocation& call) {
    auto slot = call.state<UpdateSlot>();
    if (!slot) return loom::fail(slot.error().message);
    auto data = call.required_string("data");
    if (!data) return loom::fail(data.error().message);
    const loom::App& app = call.app;
    return from_outcome(update::chunk(**slot, *data, [&app](const UpdateProgress& progress) {
        (void)emit_update_progress(app, progress);  // a page that misses one still gets the next
    }));
}

Reply talvo_update_install(loom::Invocation& call) {
    auto slot = call.state<UpdateSlot>();
    if (!slot) return loom::fail(slot.error().message);
    auto installed = update::install(**slot, [](const std::vector<std::string>& argv) {
        return spawn_detached(argv, StdioSetup{Stdio::Inherit, Stdio::Null, Stdio::Null});
    });
    if (installed) start_exit_thread(call.app);
    return from_outcome(std::move(installed));
}

}  // namespace shell
