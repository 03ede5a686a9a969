// The error texts of the two window-opening commands for an address that
// fails the panel-target check. talvo_open_window prefixes each with its
// name; talvo_open_app_window only the first.
#pragma once

#include <string>

#include "page/panel_target.hpp"

namespace shell {

std::string open_window_error_text(PanelTargetError error);
std::string open_app_window_error_text(PanelTargetError error);

}  // namespace shell
