// The hand-off address that signs the panel in with a one-time ticket.
#pragma once

#include <string>
#include <string_view>

namespace signin {

// Every byte other than A-Z a-z 0-9 - . _ ~ as "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

// APP_ORIGIN + "/api/sso/session?ticket=" + encoded ticket + "&next=" + encoded path.
std::string handoff_url(std::string_view ticket, std::string_view next_path);

// The path, query and fragment of an address, always beginning with exactly
// one "/".
std::string handoff_next_path(std::string_view address);

}  // namespace signin
