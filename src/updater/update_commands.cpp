// The three update commands as the dispatcher calls them, and the thread
// that ends the application once an installer runs.
#include "updater/update_commands.hpp"

#include <chrono>
#include <thread>

#include "commands.hpp"
#include "page/own_page.hpp"
#include "process/child_process.hpp"
#include "process/detached_thread.hpp"
#include "process/end_process.hpp"
#include "updater/download_dir.hpp"
#include "updater/update_progress.hpp"
#include "updater/update_slot.hpp"
#include "updater/update_steps.hpp"

namespace shell {
namespace {

// Only the panel updates the shell: anything else that got through the
// command tables (a frame of another platform host inside it, another
// window) could otherwise have the shell run a file of its choosing.
constexpr std::string_view kNotOwnPage = "update: not the application's own page";

loom::Status emit_update_progress(const loom::App& app, const UpdateProgress& progress) {
    return app.emit(kUpdateProgressEvent, update_progress_json(progress));
}

void exit_after_installer_start(const loom::App& app) {
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    if (!app.exit(0)) {
        // The event loop is already gone and the main thread may be ending the
        // process too: do what the loop would have done, then end at once.
        app.exit_cleanup();
        end_process(0);
    }
}

template <class T>
Reply from_outcome(update::Outcome<T> outcome) {
    if (!outcome) return loom::fail(std::move(outcome).error());
    return nlohmann::json(std::move(*outcome));
}

}  // namespace

void register_update_slot(const loom::App& app) { app.register_state<UpdateSlot>(); }

Reply talvo_update_begin(loom::Invocation& call) {
    if (!is_own_page(call)) return loom::fail(std::string(kNotOwnPage));
    auto slot = call.state<UpdateSlot>();
    if (!slot) return loom::fail(slot.error().message);
    auto filename = call.required_string("filename");
    if (!filename) return loom::fail(filename.error().message);
    auto total = call.optional_unsigned("total");
    if (!total) return loom::fail(total.error().message);
    return from_outcome(update::begin(**slot, *filename, total->value_or(0), download_dir_from_env()));
}

Reply talvo_update_chunk(loom::Invocation& call) {
    if (!is_own_page(call)) return loom::fail(std::string(kNotOwnPage));
    auto slot = call.state<UpdateSlot>();
    if (!slot) return loom::fail(slot.error().message);
    auto data = call.take_string("data");
    if (!data) return loom::fail(data.error().message);
    const loom::App& app = call.app;
    return from_outcome(update::chunk(**slot, std::move(*data), [&app](const UpdateProgress& progress) {
        (void)emit_update_progress(app, progress);  // a page that misses one still gets the next
    }));
}

Reply talvo_update_install(loom::Invocation& call) {
    if (!is_own_page(call)) return loom::fail(std::string(kNotOwnPage));
    auto slot = call.state<UpdateSlot>();
    if (!slot) return loom::fail(slot.error().message);
    auto installed = update::install(**slot, [](const std::vector<std::string>& argv) {
        return spawn_detached(argv, StdioSetup{Stdio::Inherit, Stdio::Null, Stdio::Null});
    });
    if (installed) {
        start_detached([app = call.app] { exit_after_installer_start(app); }, "failed to spawn thread");
    }
    return from_outcome(std::move(installed));
}

}  // namespace shell
