// The framework's schemes and the origins of page addresses.
#pragma once

#include <string>
#include <string_view>

namespace loom::detail {

// Built-in pages: "loom://localhost/<path>".
inline constexpr std::string_view kAppScheme = "loom";
// The command channel: "loom-ipc://localhost/<command>".
inline constexpr std::string_view kIpcScheme = "loom-ipc";
inline constexpr std::string_view kSchemeHost = "localhost";
// The origin the engine gives pages of the application's own scheme.
inline constexpr std::string_view kAppOrigin = "loom://localhost";

// The origin of a document at `address`, serialised as the engine writes it
// in an Origin header: "scheme://host[:port]" for web pages, kAppOrigin for
// built-in pages, "null" for everything opaque (data:, about:blank as a top
// document, addresses that do not parse).
std::string origin_of_address(std::string_view address);

// The address of a built-in page ("index.html" or "/index.html").
std::string app_page_address(std::string_view path);

}  // namespace loom::detail
