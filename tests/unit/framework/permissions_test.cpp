// The permission tables: resolution from the configuration and the check of
// one call (command x window label x origin).
#include <gtest/gtest.h>

#include "permissions.hpp"

namespace loom::detail {
namespace {

// Resolves permission rules and capabilities into a PermissionTable and asks it whether a command
// may be called from a given window label and origin. A rule names commands and says whether it
// denies them; a capability ties permissions to window patterns and to local or remote contexts.
// Tests take the fixture's rules and cap, change or extend them where needed, and go through
// table_of when resolution must succeed or call resolve_permissions directly when the result
// itself is under test. The last two tests check the origin and label patterns alone.
struct Fixture {
    std::vector<PermissionRule> rules = {
        {"allow-echo", {"echo"}, false},
        {"allow-two", {"a", "b"}, false},
        {"deny-echo", {"echo"}, true},
    };
    Capability cap = [] {
        Capability c;
        c.identifier = "cap";
        // A star also matches nothing, so talvo-battle-* covers the label talvo-battle- but not
        // talvo-battle, which lacks the dash.
        c.windows = {"main", "talvo-battle-*", "private-*"};
        c.local = true;
        // The wildcard covers hosts at any depth below talvo.example, but not talvo.example
        // itself.
        c.remote_urls = {"https://app.talvo.example", "https://www.talvo.example", "https://*.talvo.example"};
        // The last two have no entry in rules; they resolve as default sets of the framework.
        c.permissions = {"allow-echo", "allow-two", "loom-events", "loom-windows"};
        return c;
    }();
};

// On failure the test is marked failed and an empty table comes back, so the caller's checks still
// run without opening a failed result.
PermissionTable table_of(const std::vector<PermissionRule>& rules, const std::vector<Capability>& caps) {
    auto table = resolve_permissions(rules, caps);
    EXPECT_TRUE(table.has_value()) << table.error().message;
    return table ? *table : PermissionTable{};
}

TEST(PermissionCheck, TableOfLabelsAndOrigins) {
    Fixture f;
    const auto table = table_of(f.rules, {f.cap});
    struct Case {
        const char* label;
        const char* origin;
        bool allowed;
    };
    // The origin is compared as a whole. A port, a trailing slash, a user name or an upper-case
    // host makes it a different text, and a pattern without a port does not cover an origin that
    // has one.
    const Case cases[] = {
        {"main", "https://app.talvo.example", true},
        {"main", "https://www.talvo.example", true},
        {"main", "https://sub.talvo.example", true},
        {"main", "https://a.b.talvo.example", true},
        {"main", "loom://localhost", true},
        {"talvo-battle-7", "https://app.talvo.example", true},
        {"talvo-battle-", "https://app.talvo.example", true},
        {"private-x", "loom://localhost", true},
        // Labels outside the patterns.
        {"talvo-game", "https://app.talvo.example", false},
        {"Main", "https://app.talvo.example", false},
        {"main2", "https://app.talvo.example", false},
        {"xmain", "https://app.talvo.example", false},
        {"talvo-battle", "https://app.talvo.example", false},
        {"", "https://app.talvo.example", false},
        // Scheme and port.
        {"main", "http://app.talvo.example", false},
        {"main", "https://app.talvo.example:8443", false},
        {"main", "https://app.talvo.example:443", false},  // never sent so; not an origin as written
        {"main", "wss://app.talvo.example", false},
        // Opaque and malformed origins.
        {"main", "null", false},
        {"main", "", false},
        {"main", "https://app.talvo.example/", false},
        {"main", "https://user@app.talvo.example", false},
        {"main", "https://APP.talvo.example", false},
        // The bare domain is not under itself; look-alikes are not under it.
        {"main", "https://talvo.example", false},
        {"main", "https://apptalvo.example", false},
        {"main", "https://eviltalvo.example", false},
        {"main", "https://talvo.example.evil.com", false},
        {"main", "https://app.talvo.example.evil.example", false},
        {"main", "https://evil.example", false},
        // The local context is the app scheme exactly.
        {"main", "loom://evil", false},
        {"main", "loom-ipc://localhost", false},
        {"main", "loom://localhost:1", false},
    };
    for (const auto& c : cases) {
        // Command a is granted by allow-two, so the outcome depends on the label and origin alone.
        EXPECT_EQ(is_allowed(table, "a", c.label, c.origin), c.allowed) << c.label << " @ " << c.origin;
    }
}

TEST(PermissionCheck, CommandsComeFromRulesAndDefaultSets) {
    Fixture f;
    const auto table = table_of(f.rules, {f.cap});
    const char* origin = "https://app.talvo.example";
    EXPECT_TRUE(is_allowed(table, "echo", "main", origin));
    EXPECT_TRUE(is_allowed(table, "b", "main", origin));
    // This grant comes from loom-events, not from a rule of the fixture.
    EXPECT_TRUE(is_allowed(table, std::string(kSubscribeCommand), "main", origin));
    EXPECT_TRUE(is_allowed(table, std::string(kUnsubscribeCommand), "main", origin));
    // Commands of no granted rule, and near misses of granted ones.
    EXPECT_FALSE(is_allowed(table, "c", "main", origin));
    // Command names are compared exactly: a trailing space or another case is a different command.
    EXPECT_FALSE(is_allowed(table, "echo ", "main", origin));
    EXPECT_FALSE(is_allowed(table, "ECHO", "main", origin));
    EXPECT_FALSE(is_allowed(table, "loom.emit", "main", origin));
}

TEST(PermissionCheck, EveryDefaultSetResolves) {
    Capability cap;
    cap.identifier = "all";
    cap.windows = {"*"};
    cap.local = true;
    cap.permissions.assign(std::begin(kDefaultSets), std::end(kDefaultSets));
    // With no rules passed in, each name has to be found among the default sets, or resolution
    // fails as for an unknown permission.
    auto table = resolve_permissions({}, {cap});
    ASSERT_TRUE(table.has_value()) << table.error().message;
    // Only the event set names commands of the framework.
    std::vector<std::string> names;
    for (const auto& [name, entries] : table->commands) names.push_back(name);
    // Vectors compare in order, so this also relies on the table listing subscribe before
    // unsubscribe.
    EXPECT_EQ(names, (std::vector<std::string>{std::string(kSubscribeCommand), std::string(kUnsubscribeCommand)}));
    EXPECT_TRUE(is_allowed(*table, kSubscribeCommand, "anything", "loom://localhost"));
}

TEST(PermissionCheck, DenyOverridesAllowFromAnotherCapability) {
    Fixture f;
    Capability deny;
    deny.identifier = "deny";
    // Narrower than the fixture's cap in both label and origin, so the checks below can leave the
    // denied area along one of them at a time.
    deny.windows = {"private-*"};
    deny.remote_urls = {"https://www.talvo.example"};
    deny.permissions = {"deny-echo"};
    const auto table = table_of(f.rules, {f.cap, deny});
    // Both capabilities match this call, one allowing echo and one denying it, and the denial
    // wins.
    EXPECT_FALSE(is_allowed(table, "echo", "private-1", "https://www.talvo.example"));
    // Only where the deny entry matches.
    EXPECT_TRUE(is_allowed(table, "echo", "private-1", "https://app.talvo.example"));
    // Same origin as the denied call, but main is outside private-*, so the allow entry stands.
    EXPECT_TRUE(is_allowed(table, "echo", "main", "https://www.talvo.example"));
}

TEST(PermissionCheck, ConfigurationErrorsFailTheResolution) {
    Fixture f;
    Capability unknown = f.cap;
    // An unknown name fails the whole resolution instead of being skipped, so a typing error
    // cannot silently drop a grant or a denial.
    unknown.permissions.push_back("allow-typo");
    auto r1 = resolve_permissions(f.rules, {unknown});
    ASSERT_FALSE(r1.has_value());
    EXPECT_EQ(r1.error().message, "unknown permission `allow-typo` in capability `cap`");

    for (const char* bad : {"http://app.talvo.example", "https://", "https://*", "https://a.*.example",
                            "https://app.talvo.example:8443", "https://app.talvo.example/path", "app.talvo.example"}) {
        Capability c = f.cap;
        // Replaces the whole list, so the bad pattern is the only thing that can fail here.
        c.remote_urls = {bad};
        auto r = resolve_permissions(f.rules, {c});
        EXPECT_FALSE(r.has_value()) << bad;
    }
}

TEST(RemotePattern, HostsAreSerialisedLikeTheEngine) {
    // A bare slash at the end is accepted and dropped, while /path is refused above. The host is
    // stored in lower case because origins are compared in that form.
    auto exact = parse_remote_pattern("https://App.Talvo.Example/");
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(*exact, (ContextPattern{ContextPattern::Kind::Host, "app.talvo.example"}));
    auto sub = parse_remote_pattern("https://*.talvo.example");
    ASSERT_TRUE(sub.has_value());
    // The star is not kept in the text; the kind carries it, and only the parent domain is stored.
    EXPECT_EQ(*sub, (ContextPattern{ContextPattern::Kind::Subdomains, "talvo.example"}));
    // An internationalised pattern matches the engine's A-label origin.
    auto idn = parse_remote_pattern("https://*.bücher.example");
    ASSERT_TRUE(idn.has_value());
    // The pattern's host is turned into its ASCII form, xn--bcher-kva.example, when it is parsed;
    // kept as typed, it would not match this origin.
    EXPECT_TRUE(context_matches(*idn, "https://shop.xn--bcher-kva.example"));
}

TEST(WindowGlob, StarIsAnyRun) {
    EXPECT_TRUE(window_matches("*", ""));
    EXPECT_TRUE(window_matches("a*b*c", "abc"));
    // The first star takes the dash and the second takes -b-, so a star may run over a character
    // that the pattern also names.
    EXPECT_TRUE(window_matches("a*b*c", "a-b-b-c"));
    // The pattern must cover the whole label: the d left over after c makes it fail.
    EXPECT_FALSE(window_matches("a*b*c", "a-b-b-cd"));
    // The star has to take y-x. Stopping at the first -x would leave another -x unmatched, so the
    // matcher must be able to extend an earlier choice.
    EXPECT_TRUE(window_matches("*-x", "y-x-x"));
    EXPECT_FALSE(window_matches("main", "mai"));
    // An empty pattern does not stand for any label.
    EXPECT_FALSE(window_matches("", "main"));
}

}  // namespace
}  // namespace loom::detail
