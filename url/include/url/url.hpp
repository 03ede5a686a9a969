// Parser for absolute URLs after the WHATWG URL Standard's basic URL parser
// (no base URL). Host checks of the shell compare the host this parser gives
// with the host the web engine will load, so it has to agree with the engine
// on every input it accepts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <support/expected.hpp>

namespace url {

// Why an input is not an absolute URL, in words for logs and error replies.
struct ParseError {
    std::string reason;
};

namespace detail {
struct UrlRecord;
}  // namespace detail

class Url {
public:
    // The serialisation of the URL.
    const std::string& href() const { return href_; }
    // Lower case, without the ':'.
    std::string_view scheme() const { return scheme_; }
    std::string_view username() const { return username_; }
    std::string_view password() const { return password_; }
    // Serialised host (IPv6 in brackets, domains in lower-case ASCII);
    // nullopt when the URL has no host. "file:///x" has the empty host "".
    std::optional<std::string> host() const { return host_; }
    // nullopt when absent or equal to the scheme's default port.
    std::optional<std::uint16_t> port() const { return port_; }
    // Serialised path: "/a/b", or the opaque path as it is.
    std::string path() const { return path_; }
    // Without the '?'.
    std::optional<std::string> query() const { return query_; }
    // Without the '#'.
    std::optional<std::string> fragment() const { return fragment_; }
    bool has_opaque_path() const { return opaque_path_; }
    bool is_special() const { return special_; }
    // "scheme://host[:port]" for http, https, ws, wss and ftp (and blob: URLs
    // wrapping an http(s) URL); "null" for every opaque origin.
    std::string origin() const;

    friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
    friend Url make_url(detail::UrlRecord&& record);
    Url() = default;

    std::string href_;
    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    bool opaque_path_ = false;
    bool special_ = false;
};

// Parses an absolute URL. Relative references fail (there is no base), and so
// does input that is not valid UTF-8: the engine only ever sees Unicode text,
// so bytes that are not would have no meaning it shares with us.
support::Expected<Url, ParseError> parse(std::string_view input);

}  // namespace url
