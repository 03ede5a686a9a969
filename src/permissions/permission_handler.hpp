// The permission-request policy of the main window's web view.
#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// Connects "permission-request" of `view` to the policy; the connection owns
// its copy of `allowed_host` and frees it with the connection.
void connect_permission_handler(WebKitWebView* view, std::optional<std::string> allowed_host);

}  // namespace shell
