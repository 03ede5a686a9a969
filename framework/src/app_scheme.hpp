// The application's own scheme: built-in pages at "loom://localhost/<path>".
#pragma once

#include <webkit2/webkit2.h>

namespace loom::detail {

struct AppState;

// Main thread; the request comes from the web context's scheme handler.
void serve_app_page(AppState& app, WebKitURISchemeRequest* request);

}  // namespace loom::detail
