// talvo_gate_open (also serving talvo_gate_show) and talvo_app_ready: only the
// application's own page may ask.
#include "commands.hpp"
#include "page/own_page.hpp"

namespace shell {

Reply talvo_gate_open(loom::Invocation& call) {
    auto window = call.calling_window();
    if (!window) return support::Unexpected(window.error());
    if (!is_own_page(call)) return loom::fail("gate: not the application's own page");
    auto shown = window->show();
    if (!shown) return support::Unexpected(shown.error());
    return nlohmann::json(nullptr);
}

Reply talvo_app_ready(loom::Invocation& call) {
    auto window = call.calling_window();
    if (!window) return support::Unexpected(window.error());
    if (!is_own_page(call)) return loom::fail("ready: not the application's own page");
    return nlohmann::json(nullptr);
}

}  // namespace shell
