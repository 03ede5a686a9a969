/*
 * Turns permission rules and capabilities into a table keyed by command, then answers calls from
 * that table. resolve_permissions expands permissions into entries, one for each pairing of a
 * capability's windows and contexts, and stops at the first error. is_allowed looks up the
 * command, parses the caller's origin once and tests entries by window glob and context. Hosts in
 * patterns and in https origins both come out of the URL parser, so comparing them as plain
 * strings is enough.
 */
#include "permissions.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include <url/url.hpp>

#include "origin.hpp"

namespace loom::detail {
namespace {

constexpr std::string_view kHttpsPrefix = "https://";

constexpr std::string_view kEventCommands[] = {kSubscribeCommand, kUnsubscribeCommand};

// The commands of a framework default set; nullopt for a name that is not one.
std::optional<std::span<const std::string_view>> default_set(std::string_view name) {
    if (name == "loom-events") return std::span<const std::string_view>(kEventCommands);
    for (const char* set : kDefaultSets) {
        // The other sets exist so that configurations may name them, but the
        // framework offers pages no commands of theirs.
        if (name == set) return std::span<const std::string_view>();
    }
    // Unlike the empty span above, which is a known name that grants nothing, nullopt makes
    // resolve_permissions fail.
    return std::nullopt;
}

// A host as the URL parser serialises it, or nullopt.
std::optional<std::string> serialised_host(std::string_view host) {
    if (host.empty()) return std::nullopt;
    auto parsed = url::parse(std::string(kHttpsPrefix) + std::string(host));
    if (!parsed || parsed->port() || parsed->path() != "/" || parsed->query() || parsed->fragment() ||
        !parsed->username().empty() || !parsed->password().empty()) {
        return std::nullopt;
    }
    return parsed->host();
}

}  // namespace

Result<ContextPattern> parse_remote_pattern(std::string_view pattern) {
    auto invalid = [&] { return fail("invalid remote context `" + std::string(pattern) + "`"); };
    if (!pattern.starts_with(kHttpsPrefix)) return invalid();
    std::string_view rest = pattern.substr(kHttpsPrefix.size());
    if (rest.ends_with('/')) rest.remove_suffix(1);
    ContextPattern context;
    if (rest.starts_with("*.")) {
        context.kind = ContextPattern::Kind::Subdomains;
        rest.remove_prefix(2);
    } else {
        context.kind = ContextPattern::Kind::Host;
    }
    // Only the leading "*." may hold a star: "*.*.a.com" arrives here as "*.a.com" and is refused.
    if (rest.find('*') != std::string_view::npos) return invalid();
    auto host = serialised_host(rest);
    if (!host) return invalid();
    context.host = std::move(*host);
    return context;
}

Result<PermissionTable> resolve_permissions(const std::vector<PermissionRule>& rules,
                                            const std::vector<Capability>& capabilities) {
    PermissionTable table;
    for (const auto& cap : capabilities) {
        std::vector<ContextPattern> contexts;
        if (cap.local) contexts.push_back({ContextPattern::Kind::Local, {}});
        for (const auto& remote : cap.remote_urls) {
            auto context = parse_remote_pattern(remote);
            if (!context) {
                return fail(context.error().message + " in capability `" + cap.identifier + "`");
            }
            contexts.push_back(std::move(*context));
        }

        // Two windows and three contexts add six entries per command. With no windows or no
        // contexts the command still gets a key, but its empty list allows nothing, just like a
        // missing key.
        auto grant = [&](std::string_view command, bool deny) {
            auto& entries = table.commands[std::string(command)];
            for (const auto& window : cap.windows) {
                for (const auto& context : contexts) entries.push_back({window, context, deny});
            }
        };

        for (const auto& permission : cap.permissions) {
            // The application's rules are searched first, so a rule named like a default set
            // replaces that set, and the first of two rules with the same identifier wins.
            auto rule = std::find_if(rules.begin(), rules.end(),
                                     [&](const PermissionRule& r) { return r.identifier == permission; });
            if (rule != rules.end()) {
                for (const auto& command : rule->commands) grant(command, rule->deny);
                continue;
            }
            auto set = default_set(permission);
            if (!set) {
                return fail("unknown permission `" + permission + "` in capability `" + cap.identifier + "`");
            }
            for (auto command : *set) grant(command, false);
        }
    }
    return table;
}

bool window_matches(std::string_view glob, std::string_view label) {
    // Greedy match with one back-track point, enough for '*' alone.
    std::size_t g = 0, l = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (l < label.size()) {
        if (g < glob.size() && glob[g] == '*') {
            star = g++;
            resume = l;
        } else if (g < glob.size() && glob[g] == label[l]) {
            ++g;
            ++l;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes in one more character and matching restarts just
            // after it. With "a*bc" and "abbc", the star first takes nothing, 'c' then fails
            // against the second 'b', and the retry with the star holding "b" matches.
            g = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    // The label is used up, so whatever is left of the glob must have been stars: "main*" matches
    // "main", "main-x" does not.
    return g == glob.size();
}

namespace {

// An origin as the checks need it, read once per call.
struct CallerOrigin {
    // A view of the caller's string, which must outlive this struct.
    std::string_view text;
    bool https_default_port = false;  // a well-formed https origin on the default port
    // Stays empty unless https_default_port is set, so check the flag before comparing.
    std::string host;
};

CallerOrigin read_origin(std::string_view origin) {
    CallerOrigin out;
    out.text = origin;
    auto parsed = url::parse(origin);
    // The text must be exactly the origin it parses to, so a path,
    // credentials or an explicit port never slip through.
    if (!parsed || parsed->scheme() != "https" || parsed->origin() != origin || parsed->port()) return out;
    auto host = parsed->host();
    if (!host) return out;
    out.https_default_port = true;
    out.host = std::move(*host);
    return out;
}

bool matches(const ContextPattern& context, const CallerOrigin& origin) {
    switch (context.kind) {
        case ContextPattern::Kind::Local:
            return origin.text == kAppOrigin;
        case ContextPattern::Kind::Host:
            return origin.https_default_port && origin.host == context.host;
        case ContextPattern::Kind::Subdomains: {
            if (!origin.https_default_port) return false;
            const std::string_view host = origin.host;
            // The size test demands at least one character before the dot, so the domain itself
            // does not match. For "example.com" (11 characters), "a.example.com" (13) has its dot
            // at index 1 and matches, while "notexample.com" (14) has 't' at index 2 and is
            // refused.
            return host.size() > context.host.size() + 1 && host.ends_with(context.host) &&
                   host[host.size() - context.host.size() - 1] == '.';
        }
    }
    return false;
}

}  // namespace

bool context_matches(const ContextPattern& context, std::string_view origin) {
    return matches(context, read_origin(origin));
}

bool is_allowed(const PermissionTable& table, std::string_view command, std::string_view label,
                std::string_view origin) {
    auto it = table.commands.find(command);
    // A command that no permission named has no key and is refused.
    if (it == table.commands.end()) return false;
    const CallerOrigin caller = read_origin(origin);
    bool allowed = false;
    for (const auto& entry : it->second) {
        if (!window_matches(entry.window, label) || !matches(entry.context, caller)) continue;
        // A matching deny settles the call wherever it stands in the list; a matching allow must
        // keep scanning, since a deny may follow.
        if (entry.deny) return false;
        allowed = true;
    }
    return allowed;
}

}  // namespace loom::detail
