// IPv4 and IPv6 host addresses: the number forms the URL Standard accepts and
// their serialisations.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <url/url.hpp>

namespace url::detail {

// True when the last label (ignoring one trailing empty label) is a number in
// a form the IPv4 parser reads: such a domain must be an IPv4 address or
// nothing.
bool ends_in_a_number(std::string_view domain);

// Dotted forms with one to four parts, each decimal, octal (leading 0) or hex
// (0x); the last part fills the remaining bytes.
support::Expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

using Ipv6Address = std::array<std::uint16_t, 8>;

// The text between the brackets.
support::Expected<Ipv6Address, ParseError> parse_ipv6(std::string_view input);
// Lower-case hex, the first longest run of two or more zero pieces as "::".
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace url::detail
