// The one web context of the application: its website data under the
// application identifier, persistent cookies, and the framework's schemes.
#pragma once

#include <loom/error.hpp>

namespace loom::detail {

struct AppState;

// Main thread, before the first web view.
Status create_web_context(AppState& app);

}  // namespace loom::detail
