// Test addresses written against the hosts the build is configured with, so
// that a table keeps its meaning (the app host, the platform's other host, a
// sub-domain, a look-alike) under any platform domain.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include <talvo/build_settings.hpp>

namespace shell::testing {

// `text` with "{app}" replaced by the app host, "{APP}" by the app host in
// capitals, "{other}" by the other host and "{domain}" by the platform domain.
inline std::string with_hosts(std::string_view text) {
    std::string app_upper(talvo::build::kAppHost);
    for (char& c : app_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::pair<std::string_view, std::string_view> names[] = {
        {"{app}", talvo::build::kAppHost},
        {"{APP}", app_upper},
        {"{other}", talvo::build::kOtherHost},
        {"{domain}", talvo::build::kPlatformDomain},
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [name, host] : names) {
            if (text.substr(i).starts_with(name)) {
                out += host;
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

}  // namespace shell::testing
