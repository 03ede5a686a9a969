// talvo_open_app_window: a further instance of the shell, a process of its
// own, at an https address on the panel host.
#include "commands.hpp"
#include "page/panel_target.hpp"
#include "process/child_process.hpp"
#include "windows/open_error_texts.hpp"

namespace shell {

Reply talvo_open_app_window(loom::Invocation& call) {
    auto address = call.required_string("url");
    if (!address) return support::Unexpected(address.error());
    auto target = panel_target(*address);
    if (!target) return loom::fail(open_app_window_error_text(target.error()));
    auto exe = own_executable();
    if (!exe) return loom::fail(exe.error());
    // The new instance's start-up takes its first argument as its start
    // address. It is not waited for; the child watch collects it when it ends.
    auto started = spawn_detached({exe->string(), target->href()}, StdioSetup{});
    if (!started) return loom::fail(started.error());
    return nlohmann::json(nullptr);
}

}  // namespace shell
