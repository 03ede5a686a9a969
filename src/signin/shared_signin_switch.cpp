#include "signin/shared_signin_switch.hpp"

#include <support/unicode_text.hpp>

#include "signin/signin.hpp"

namespace shell {

bool shared_signin_enabled_for(EnvValue raw) {
    auto value = unicode_value(raw);
    return !(value && support::trim_unicode_space(*value) == "0");
}

// Read afresh on every call: nothing caches the switch.
bool shared_signin_enabled() { return shared_signin_enabled_for(process_env("TALVO_SHARED_SIGNIN")); }

}  // namespace shell
