// The host parser: IPv6 in brackets, opaque hosts of non-special URLs, and
// domains (percent-decoded, through UTS #46, then IPv4 when they end in a
// number).
#pragma once

#include <string>
#include <string_view>

#include <url/url.hpp>

namespace url::detail {

// Returns the host in its serialised form.
support::Expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque);

}  // namespace url::detail
