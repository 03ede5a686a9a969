// The error texts of talvo_open_app_window (declared in commands.hpp), which
// unlike talvo_open_window's carry no command prefix except the first.
#pragma once

#include <string>

#include "panel_target.hpp"

namespace shell {

std::string open_app_window_error_text(PanelTargetError error);

}  // namespace shell
