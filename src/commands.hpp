// The seventeen page commands of the shell, as the dispatcher calls them.
// Commands that run at once return their reply; task commands answer through
// the invocation's reply channel when they end.
#pragma once

#include <nlohmann/json.hpp>

#include <loom/invoke.hpp>
#include <loom/task.hpp>

namespace shell {

using Reply = loom::Result<nlohmann::json>;

// Speech.
Reply tts_available(loom::Invocation& call);
Reply tts_speak(loom::Invocation& call);
Reply tts_stop(loom::Invocation& call);

// Gate, readiness and app windows.
Reply talvo_gate_open(loom::Invocation& call);  // also serves talvo_gate_show
Reply talvo_app_ready(loom::Invocation& call);
Reply talvo_open_app_window(loom::Invocation& call);

// Self-updater.
Reply talvo_update_begin(loom::Invocation& call);
Reply talvo_update_chunk(loom::Invocation& call);
Reply talvo_update_install(loom::Invocation& call);

// Shared sign-in state (at once).
Reply talvo_signin_state(loom::Invocation& call);

// Task commands.
loom::Task talvo_window_ctl(loom::Invocation call);
loom::Task talvo_open_window(loom::Invocation call);
loom::Task talvo_signin_mint(loom::Invocation call);
loom::Task talvo_signin_share(loom::Invocation call);
loom::Task talvo_signin_forget(loom::Invocation call);
loom::Task talvo_signin_forget_here(loom::Invocation call);

}  // namespace shell
