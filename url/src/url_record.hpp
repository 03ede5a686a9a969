// The URL as the parser builds it, before it becomes an immutable Url.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <url/url.hpp>

namespace url {
namespace detail {

struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialised
    std::optional<std::uint16_t> port;
    std::vector<std::string> path;           // when the path is a list of segments
    std::optional<std::string> opaque_path;  // otherwise
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

}  // namespace detail

// Serialises the record and freezes it.
Url make_url(detail::UrlRecord&& record);

}  // namespace url
