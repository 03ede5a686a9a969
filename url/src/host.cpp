/*
 * Turns the host part of a URL into its serialised text by picking one of three routes. A leading
 * '[' commits to IPv6 before is_opaque is looked at, so both kinds of URL accept it. Other opaque
 * hosts are only checked and percent-encoded, while domains go through ASCII conversion and
 * perhaps IPv4.
 */
#include "host.hpp"

#include "code_points.hpp"
#include "idna.hpp"
#include "ip_address.hpp"
#include "percent_encoding.hpp"

namespace url::detail {
namespace {

support::Unexpected<ParseError> fail(std::string reason) { return support::Unexpected(ParseError{std::move(reason)}); }

support::Expected<std::string, ParseError> parse_opaque_host(std::string_view input) {
    for (unsigned char c : input) {
        if (is_forbidden_host_code_point(c)) return fail("forbidden code point in host");
    }
    std::string out;
    percent_encode_append(out, input, EncodeSet::c0_control);
    return out;
}

}  // namespace

support::Expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return fail("unclosed IPv6 address");
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return support::Unexpected(std::move(address).error());
        return "[" + serialize_ipv6(*address) + "]";
    }
    if (is_opaque) return parse_opaque_host(input);

    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) return ascii;
    if (ends_in_a_number(*ascii)) {
        auto address = parse_ipv4(*ascii);
        if (!address) return support::Unexpected(std::move(address).error());
        return serialize_ipv4(*address);
    }
    return ascii;
}

}  // namespace url::detail
