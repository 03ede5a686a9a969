#pragma once

#include <string_view>

namespace shell {

// The desktop bridge followed by the launcher guard, as one text of page
// JavaScript that is appended whole to every panel window's initialisation
// script. The platform domain is baked in when the shell is built. The view
// stays valid for the life of the process and is followed by a NUL byte.
std::string_view page_scripts();

}  // namespace shell
