// The command channel's scheme handler: one page call per request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace loom::detail {

struct AppState;

// Main thread. Checks the call against the permission tables before
// anything else, then runs the framework's own command or the application's
// handler.
void handle_ipc_request(AppState& app, WebKitURISchemeRequest* request);

// The command named by a channel address ("loom-ipc://localhost/<encoded
// name>"), or nullopt for an address that is not one.
std::optional<std::string> command_of_address(std::string_view address);

}  // namespace loom::detail
