// Domain to ASCII (UTS #46 through ICU) with the options the URL Standard
// uses for hosts of special URLs.
#pragma once

#include <string>
#include <string_view>

#include <url/url.hpp>

namespace url::detail {

// `domain` is the percent-decoded host, UTF-8 (ill-formed sequences count as
// U+FFFD, which UTS #46 refuses). The result is lower-case ASCII with no
// forbidden domain code point and is never empty.
support::Expected<std::string, ParseError> domain_to_ascii(std::string_view domain);

}  // namespace url::detail
