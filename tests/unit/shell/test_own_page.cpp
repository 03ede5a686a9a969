#include <string>

#include <gtest/gtest.h>

#include "page/own_page.hpp"

namespace shell {
namespace {

constexpr const char* kOwnOrigin = "https://app.talvo.example";

TEST(OwnPage, LabelSchemeAndHost) {
    struct Case {
        const char* label;
        loom::Result<std::string> url;
        bool own;
        const char* why;
    } cases[] = {
        {"main", std::string("https://app.talvo.example/app/brenvale?standalone=1&sv=1.3.0.12"), true, "start"},
        {"main", std::string("https://app.talvo.example:8443/other/path#x"), true, "port and path not compared"},
        {"main", std::string("https://APP.talvo.example/"), true, "host compared serialised"},
        {"main", std::string("https://u:p@app.talvo.example/"), true, "user info not compared"},
        {"main", std::string("http://app.talvo.example/app/brenvale"), false, "http"},
        {"main", std::string("https://www.talvo.example/app/brenvale"), false, "other host"},
        {"main", std::string("https://x.app.talvo.example/"), false, "sub-domain"},
        {"main", std::string("about:blank"), false, "no host"},
        {"main", std::string("loom://localhost/index.html"), false, "own scheme"},
        {"main", std::string("not a url"), false, "does not parse"},
        {"main", std::string(""), false, "empty"},
        {"main", loom::fail("window is gone"), false, "address cannot be read"},
        {"talvo-battle-1", std::string("https://app.talvo.example/"), false, "other label"},
        {"private-x", std::string("https://app.talvo.example/"), false, "other label"},
        {"Main", std::string("https://app.talvo.example/"), false, "label case"},
        {"main ", std::string("https://app.talvo.example/"), false, "label trailing space"},
        {"", std::string("https://app.talvo.example/"), false, "empty label"},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_page_for(c.label, c.url, kOwnOrigin), c.own) << c.why;
}

// The own page's window and address, called from frames and pages of other origins.
TEST(OwnPage, CallerOrigin) {
    const loom::Result<std::string> own_address = std::string("https://app.talvo.example/app/brenvale");
    struct Case {
        const char* origin;
        bool own;
        const char* why;
    } cases[] = {
        {"https://app.talvo.example", true, "the page itself"},
        {"https://app.talvo.example:8443", true, "port not compared, as for the address"},
        {"https://www.talvo.example", false, "a frame of another platform host"},
        {"https://x.app.talvo.example", false, "a frame of a sub-domain"},
        {"http://app.talvo.example", false, "http frame"},
        {"null", false, "opaque frame (sandboxed, data:)"},
        {"loom://localhost", false, "built-in page"},
        {"", false, "no origin"},
        {"https://app.talvo.example.evil.example", false, "look-alike"},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_page_for("main", own_address, c.origin), c.own) << c.why;
    // The caller's origin alone never makes a page the own page.
    EXPECT_FALSE(is_own_page_for("main", std::string("https://www.talvo.example/"), kOwnOrigin));
    EXPECT_FALSE(is_own_page_for("talvo-battle-1", own_address, kOwnOrigin));
}

}  // namespace
}  // namespace shell
