#include "page/panel_target.hpp"

#include "page/panel_address.hpp"

namespace shell {

support::Expected<url::Url, PanelTargetError> panel_target(std::string_view address) {
    if (!parsed_panel_start_url()) return support::Unexpected(PanelTargetError::NoPanelAddress);
    auto parsed = url::parse(address);
    if (!parsed) return support::Unexpected(PanelTargetError::BadAddress);
    if (!is_https_on_panel_host(*parsed)) return support::Unexpected(PanelTargetError::ForeignHost);
    return std::move(*parsed);
}

}  // namespace shell
