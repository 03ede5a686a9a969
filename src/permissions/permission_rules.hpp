// Whether the main window's web view may have a guarded capability: only the
// location and the camera/microphone, and only while its top-level page is
// on the allowed host.
#pragma once

#include <optional>
#include <string>

namespace shell {

enum class PermissionKind { Geolocation, UserMedia, Other };

// `top_uri`: the address of the document the main frame has committed,
// nullopt when there is none. Hosts are compared in the URL parser's serialised form, byte for
// byte; scheme, port, user name, path and query are not looked at.
bool decide_permission(const std::optional<std::string>& top_uri, const std::optional<std::string>& allowed_host,
                       PermissionKind kind);

}  // namespace shell
