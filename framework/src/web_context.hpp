// The one web context of the application: its website data under the
// application identifier, persistent cookies, the framework's schemes and
// the engine's sandbox for web content.
#pragma once

#include <loom/error.hpp>

namespace loom::detail {

struct AppState;

// Main thread, before the first web view. `sandboxed`: web content runs in
// the engine's sandbox (web_sandbox.hpp says whether it can).
Status create_web_context(AppState& app, bool sandboxed);

}  // namespace loom::detail
