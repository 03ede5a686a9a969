// The permission tables: which commands pages of which windows and origins
// may call. Resolved once from the configuration, consulted on every call.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <loom/config.hpp>
#include <loom/error.hpp>

namespace loom::detail {

// The framework's own commands, as the page side calls them.
inline constexpr std::string_view kSubscribeCommand = "loom.subscribe";
inline constexpr std::string_view kUnsubscribeCommand = "loom.unsubscribe";

struct ContextPattern {
    enum class Kind {
        Local,       // pages of the application's own scheme
        Host,        // https, exactly this host, default port
        Subdomains,  // https, any host strictly under this domain, default port
    };
    Kind kind = Kind::Local;
    std::string host;  // serialised host (Host) or domain (Subdomains)

    friend bool operator==(const ContextPattern&, const ContextPattern&) = default;
};

struct PermissionEntry {
    std::string window;  // label glob
    ContextPattern context;
    bool deny = false;
};

struct PermissionTable {
    std::map<std::string, std::vector<PermissionEntry>, std::less<>> commands;
};

// "https://host" or "https://*.domain"; nothing else is a remote context.
Result<ContextPattern> parse_remote_pattern(std::string_view pattern);

// Resolves the application's permission rules and capabilities, together
// with the framework's default sets, into one table. Fails on a permission
// identifier that nothing defines or a remote pattern that does not parse.
Result<PermissionTable> resolve_permissions(const std::vector<PermissionRule>& rules,
                                            const std::vector<Capability>& capabilities);

// '*' stands for any run of characters; everything else matches itself.
bool window_matches(std::string_view glob, std::string_view label);
// `origin` as the engine sends it in the Origin header ("null" for opaque ones).
bool context_matches(const ContextPattern& context, std::string_view origin);

// Allowed when an allow entry for the command matches the label and the
// origin and no deny entry does.
bool is_allowed(const PermissionTable& table, std::string_view command, std::string_view label,
                std::string_view origin);

}  // namespace loom::detail
