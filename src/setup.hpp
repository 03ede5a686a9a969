// The setup routine: everything around the main window, run once by the
// framework on the main thread before any window exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <loom/app.hpp>
#include <loom/window.hpp>
#include <support/expected.hpp>

#include "signin/signin.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// Builds window "main" and what hangs on it; its first load is the answer of
// `handoff`. A failed window build is returned for the framework to treat as
// fatal.
loom::Status setup_app(loom::App& app, std::string title, std::string start_address, const PendingHandoff& handoff);

// The parameters of window "main": it loads `load_address` (external when it
// passes loads_as_external, else the built-in page) while its script carries
// `start_address` and `boot_language`. Error: "invalid start address: " and
// the parser's reason, for a load address that passes the test and does not
// parse, which neither source of the load address gives.
support::Expected<loom::WindowParams, std::string> main_window_params(std::string title, std::string_view load_address,
                                                                      std::string_view start_address,
                                                                      std::string_view boot_language);

// The host that the main window's permission policy allows: the serialised
// host of `start_address`, or nullopt when it fails loads_as_external, does
// not parse or has no host.
std::optional<std::string> permission_host_for(std::string_view start_address);

// The address the web view loads for an external `load_address`: its
// serialised form, or "invalid start address: " and the parser's reason.
support::Expected<std::string, std::string> external_href(std::string_view load_address);

// Whether an address is loaded as an external page: its first four bytes
// are "http" (case-sensitive; the rest of the scheme is not examined).
bool loads_as_external(std::string_view address);

// Turns on WebRTC and media streams in the main window's web view.
void enable_webrtc_media(WebKitWebView* view);

}  // namespace shell
