// The permission-request policy of the main window's web view.
#pragma once

#include <optional>
#include <string>

#include <loom/window.hpp>

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// Connects "permission-request" of `view` to the policy. Each request is
// judged by the document `window` has committed: the web view's own address
// already names a pending load's target (and a redirect's), which is not the
// page that asked. The connection owns its copies of `window` and
// `allowed_host` and frees them with the connection.
void connect_permission_handler(WebKitWebView* view, loom::WeakWindow window, std::optional<std::string> allowed_host);

}  // namespace shell
