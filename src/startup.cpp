#include "startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <loom/app.hpp>

#include "config.hpp"
#include "dispatcher.hpp"
#include "locale/locale.hpp"
#include "page/panel_address.hpp"
#include "process/end_process.hpp"
#include "setup.hpp"
#include "signin/signin.hpp"

namespace shell {

std::optional<CliMode> cli_mode_for(std::span<const std::string_view> args) {
    bool state = false;
    bool sign_out = false;
    for (auto arg : args) {
        state = state || arg == kSigninStateSwitch;
        sign_out = sign_out || arg == kSignOutSwitch;
    }
    if (state) return CliMode::State;
    if (sign_out) return CliMode::SignOut;
    return std::nullopt;
}

std::string start_address_for(std::span<const std::string_view> args) {
    if (args.size() >= 2) {
        // The parser refuses bytes that are not UTF-8, so such an argument
        // falls back to the built-in address like any other refused one.
        auto parsed = url::parse(args[1]);
        if (parsed && is_https_on_panel_host(*parsed)) return std::string(args[1]);
    }
    return std::string(PANEL_START_URL);
}

void apply_web_engine_defaults() {
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        if (std::getenv(name) == nullptr) ::setenv(name, "1", 0);
    }
}

void app_main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv, argv + argc);

    if (auto mode = cli_mode_for(args)) signin_cli(*mode);

    apply_web_engine_defaults();
    std::string start = start_address_for(args);
    std::string title = window_title_for_locale();

    // Started once GTK has started, the hand-off overlaps the web engine's
    // own start; the setup routine waits for it.
    auto handoff = std::make_shared<std::optional<PendingHandoff>>();

    auto code = loom::AppBuilder()
                    .command_handler(invoke_dispatcher)
                    .toolkit_started([handoff, start] { handoff->emplace(PendingHandoff::begin(start)); })
                    .setup([title = std::move(title), start, handoff](loom::App& app) mutable {
                        return setup_app(app, std::move(title), start, **handoff);
                    })
                    .run(builtin_config());
    // A run that failed before setup waited leaves the hand-off running: it
    // may hold the lock file or owe the record its rotated token.
    if (*handoff) (void)(*handoff)->wait();
    if (!code) {
        std::fprintf(stderr, "error while running talvo desktop shell: %s\n", code.error().message.c_str());
        end_process(EXIT_FAILURE);
    }
    end_process(*code);
}

}  // namespace shell
