// The setup routine: everything around the main window, run once by the
// framework on the main thread before any window exists.
#pragma once

#include <string>
#include <string_view>

#include <loom/app.hpp>

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// The label of the first window; the own-page check requires it.
inline constexpr std::string_view kMainWindowLabel = "main";

// Builds window "main" and what hangs on it. A failed window build is
// returned for the framework to treat as fatal.
loom::Status setup_app(loom::App& app, std::string title, std::string start_address);

// Whether an address is loaded as an external page: its first four bytes
// are "http" (case-sensitive; the rest of the scheme is not examined).
bool loads_as_external(std::string_view address);

// Turns on WebRTC and media streams in the main window's web view.
void enable_webrtc_media(WebKitWebView* view);

}  // namespace shell
