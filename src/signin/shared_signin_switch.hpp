// The switch TALVO_SHARED_SIGNIN that turns the shared sign-in of this shell off.
#pragma once

#include "locale/env_reader.hpp"

namespace shell {

// False only when the value is valid Unicode and exactly "0" once Unicode
// white space is trimmed at both ends; an absent variable is on.
bool shared_signin_enabled_for(EnvValue raw);

}  // namespace shell
