// The address check that both window-opening commands make before they open
// anything: the built-in start address must parse, the requested address must
// be absolute, and it must be https on the panel host.
#pragma once

#include <string_view>

#include <support/expected.hpp>
#include <url/url.hpp>

namespace shell {

enum class PanelTargetError { NoPanelAddress, BadAddress, ForeignHost };

// The parsed address, or the first check that failed, in the order above.
support::Expected<url::Url, PanelTargetError> panel_target(std::string_view address);

}  // namespace shell
