/*
 * Checks which permission requests from a page are granted. decide_permission compares the host
 * parsed from the page address with one allowed host and then looks at the kind of request.
 * Location and camera or microphone can be granted, while the remaining kind is refused even on
 * the allowed host. An address that is absent, does not parse or has no host is refused too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "permissions/permission_rules.hpp"

namespace {

using shell::decide_permission;
using shell::PermissionKind;

TEST(PermissionDecision, OnlyLocationAndMediaOnTheAllowedHost) {
    const std::optional<std::string> app = "app.talvo.example";
    struct Case {
        std::optional<std::string> uri;
        bool allowed;  // for location and camera/microphone; others are always denied
    };
    // The host must match as a whole. One denied row merely starts with the allowed host and
    // another merely ends with it, so a prefix or suffix test would let them through.
    const Case cases[] = {
        {"https://app.talvo.example/app/brenvale?standalone=1", true},
        {"https://app.talvo.example", true},
        {"http://app.talvo.example/app", true},      // no scheme test
        {"https://app.talvo.example:8443/x", true},  // no port test
        {"https://user:pw@app.talvo.example/x?q#f", true},
        {"https://APP.Talvo.Example/app", true},    // the parser lower-cases the host
        {"https://app.talvo.example./app", false},  // trailing dot is another host
        {"https://sub.app.talvo.example/", false},
        {"https://www.talvo.example/", false},
        {"https://talvo.example/", false},
        {"https://app.talvo.example.evil.test/", false},
        {"about:blank", false},
        {"data:text/html,hi", false},
        {"not a url", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        const std::string shown = c.uri.value_or("<none>");
        EXPECT_EQ(decide_permission(c.uri, app, PermissionKind::Geolocation), c.allowed) << shown;
        EXPECT_EQ(decide_permission(c.uri, app, PermissionKind::UserMedia), c.allowed) << shown;
        EXPECT_FALSE(decide_permission(c.uri, app, PermissionKind::Other)) << shown;
    }
}

// The first address is one that the allowed host would accept, so the refusal comes from the
// absent host alone.
TEST(PermissionDecision, NoAllowedHostDeniesEverything) {
    for (auto kind : {PermissionKind::Geolocation, PermissionKind::UserMedia, PermissionKind::Other}) {
        EXPECT_FALSE(decide_permission("https://app.talvo.example/", std::nullopt, kind));
        // A host-less address never equals an empty allowed host either.
        EXPECT_FALSE(decide_permission("about:blank", std::string(), kind));
    }
}

}  // namespace
