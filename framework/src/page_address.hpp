// The address of the document a window's main frame has committed, kept from
// the web view's load events. The web view's own address is the target of a
// load as soon as it is asked for; until that load commits, the page that is
// shown (and calls commands) is still the old one.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace loom::detail {

struct WindowState;

// Main thread, on a window whose web view exists.
void load_page(WindowState& window, const std::string& address);
void page_load_changed(WindowState& window, WebKitLoadEvent event);
// The web view's address changed (notify::uri).
void page_address_changed(WindowState& window);

// The origin of the committed document, as the engine writes it in an
// Origin header.
const std::string& committed_origin(const WindowState& window);

}  // namespace loom::detail
