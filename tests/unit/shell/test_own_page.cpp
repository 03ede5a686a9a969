/*
 * Checks when a window counts as the application's own page. is_own_page_for takes the window
 * label, the page address and the caller's origin, and all three must fit. The label must be
 * exactly "main", while address and origin must both be https on the application's host. The
 * tables vary one side at a time and hold the other fixed, so a refusal can be traced to a single
 * argument.
 */
#include <string>

#include <gtest/gtest.h>

#include "build_hosts.hpp"
#include "page/own_page.hpp"

namespace shell {
namespace {

using testing::with_hosts;

// The matching caller origin, passed wherever a test varies the label or the address instead.
const std::string kOwnOrigin(talvo::build::kAppOrigin);

TEST(OwnPage, LabelSchemeAndHost) {
    struct Case {
        const char* label;
        // The address is a result rather than a string because reading it from a window can fail;
        // a failure has to count as not own.
        loom::Result<std::string> url;
        bool own;
        const char* why;
    } cases[] = {
        {"main", with_hosts("https://{app}/app/brenvale?standalone=1&sv=1.3.0.12"), true, "start"},
        {"main", with_hosts("https://{app}:8443/other/path#x"), true, "port and path not compared"},
        {"main", with_hosts("https://{APP}/"), true, "host compared serialised"},
        {"main", with_hosts("https://u:p@{app}/"), true, "user info not compared"},
        {"main", with_hosts("http://{app}/app/brenvale"), false, "http"},
        {"main", with_hosts("https://{other}/app/brenvale"), false, "other host"},
        {"main", with_hosts("https://x.{app}/"), false, "sub-domain"},
        {"main", std::string("about:blank"), false, "no host"},
        {"main", std::string("loom://localhost/index.html"), false, "own scheme"},
        {"main", std::string("not a url"), false, "does not parse"},
        {"main", std::string(""), false, "empty"},
        {"main", loom::fail("window is gone"), false, "address cannot be read"},
        {"talvo-battle-1", with_hosts("https://{app}/"), false, "other label"},
        {"private-x", with_hosts("https://{app}/"), false, "other label"},
        {"Main", with_hosts("https://{app}/"), false, "label case"},
        {"main ", with_hosts("https://{app}/"), false, "label trailing space"},
        {"", with_hosts("https://{app}/"), false, "empty label"},
    };
    // Hosts are compared whole after parsing: upper case, user info or port 8443 make no
    // difference, but a sub-domain does.
    for (const auto& c : cases) EXPECT_EQ(is_own_page_for(c.label, c.url, kOwnOrigin), c.own) << c.why;
}

// The own page's window and address, called from frames and pages of other origins.
TEST(OwnPage, CallerOrigin) {
    // This address passes on its own, so each false row below is refused because of the caller's
    // origin.
    const loom::Result<std::string> own_address = with_hosts("https://{app}/app/brenvale");
    struct Case {
        std::string origin;
        bool own;
        const char* why;
    } cases[] = {
        {with_hosts("https://{app}"), true, "the page itself"},
        {with_hosts("https://{app}:8443"), true, "port not compared, as for the address"},
        {with_hosts("https://{other}"), false, "a frame of another platform host"},
        {with_hosts("https://x.{app}"), false, "a frame of a sub-domain"},
        {with_hosts("http://{app}"), false, "http frame"},
        {"null", false, "opaque frame (sandboxed, data:)"},
        {"loom://localhost", false, "built-in page"},
        {"", false, "no origin"},
        {with_hosts("https://{app}.evil.example"), false, "look-alike"},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_page_for("main", own_address, c.origin), c.own) << c.why;
    // The caller's origin alone never makes a page the own page.
    EXPECT_FALSE(is_own_page_for("main", with_hosts("https://{other}/"), kOwnOrigin));
    // A fitting address and origin do not make up for another window label.
    EXPECT_FALSE(is_own_page_for("talvo-battle-1", own_address, kOwnOrigin));
}

}  // namespace
}  // namespace shell
