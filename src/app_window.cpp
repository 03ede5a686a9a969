// talvo_open_app_window: a further instance of the shell, a process of its
// own, at an https address on the panel host.
#include "app_window.hpp"

#include "commands.hpp"
#include "process.hpp"

namespace shell {

std::string open_app_window_error_text(PanelTargetError error) {
    switch (error) {
        case PanelTargetError::NoPanelAddress:
            return "talvo_open_app_window: no panel address";
        case PanelTargetError::BadAddress:
            return "bad address";
        case PanelTargetError::ForeignHost:
            return "foreign host refused";
    }
    return "bad address";
}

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
