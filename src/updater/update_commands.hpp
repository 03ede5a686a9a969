// The self-updater's registration with the application.
#pragma once

#include <loom/app.hpp>

namespace shell {

// Registers the empty download slot as application state (the first registration wins).
void register_update_slot(const loom::App& app);

}  // namespace shell
