#include "permissions/permission_rules.hpp"

#include <url/url.hpp>

namespace shell {

bool decide_permission(const std::optional<std::string>& top_uri, const std::optional<std::string>& allowed_host,
                       PermissionKind kind) {
    if (!top_uri || !allowed_host) return false;
    auto parsed = url::parse(*top_uri);
    if (!parsed) return false;
    auto host = parsed->host();
    if (!host || *host != *allowed_host) return false;
    return kind == PermissionKind::Geolocation || kind == PermissionKind::UserMedia;
}

}  // namespace shell
