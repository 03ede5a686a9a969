// The app host's origin, a build-time setting: "https://" and the app host,
// no path, no trailing "/". Every sign-on call and the hand-off address
// begin with it.
#pragma once

#include <string_view>

#include <talvo/build_settings.hpp>

namespace signin {

inline constexpr std::string_view kAppOrigin = talvo::build::kAppOrigin;
// The name the sign-on addresses are written with.
inline constexpr std::string_view APP_ORIGIN = kAppOrigin;

}  // namespace signin
