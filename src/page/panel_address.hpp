// The built-in start address and the one host rule that every check of
// "an https address on the panel host" shares.
#pragma once

#include <optional>
#include <string_view>

#include <talvo/build_settings.hpp>
#include <url/url.hpp>

namespace shell {

inline constexpr std::string_view PANEL_START_URL = talvo::build::kPanelStartUrl;

// PANEL_START_URL parsed once; nullopt if it ever failed to parse.
const std::optional<url::Url>& parsed_panel_start_url();

// True when `address` has the scheme "https", a host, and that host equals the
// host of PANEL_START_URL in serialised form, byte for byte.
bool is_https_on_panel_host(const url::Url& address);

}  // namespace shell
