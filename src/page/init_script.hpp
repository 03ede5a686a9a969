// The initialisation script of a panel window and the quoted form of its
// page-global values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// A double-quoted script string literal for `text` that the page's script
// engine accepts, escaping by the page-global quoting rules.
std::string quote_page_value(std::string_view text);

// "window.__TV_PANEL_URL=<quoted start>;\n", then, for the main window only,
// "window.__TV_BOOT_LANG=<quoted lang>;\n", then the page scripts.
std::string init_script(std::string_view start_address, std::optional<std::string_view> boot_language);

}  // namespace shell
