#include <gtest/gtest.h>

#include "net/http_transfer.hpp"
#include "net/request_bodies.hpp"

namespace {

using namespace signin::detail;

TEST(RequestBodies, CompactWithKeysInByteOrder) {
    EXPECT_EQ(json_body(refresh_members("tok/+=")), "{\"refreshToken\":\"tok/+=\"}");
    EXPECT_EQ(json_body(ticket_members()), "{\"panel\":\"bexa-desktop\"}");
    EXPECT_EQ(json_body(client_session_members("t\"\\\n\x01\xc3\xa9")), "{\"ticket\":\"t\\\"\\\\\\n\\u0001\xc3\xa9\"}");
    // Added as refreshToken first, written with everywhere first.
    EXPECT_EQ(json_body(logout_members("abc")), "{\"everywhere\":true,\"refreshToken\":\"abc\"}");
    // Byte order, not case-folded order: "Z" (0x5A) before "a" (0x61).
    nlohmann::json members = nlohmann::json::object();
    members["a"] = 1;
    members["Z"] = 2;
    members["\xc3\xa9"] = 3;
    members["_"] = 4;
    EXPECT_EQ(json_body(members), "{\"Z\":2,\"_\":4,\"a\":1,\"\xc3\xa9\":3}");
    // Not sent at all rather than altered.
    EXPECT_EQ(json_body(refresh_members("bad\xff")), std::nullopt);
}

TEST(HeaderValue, RejectsControlBytesButTab) {
    EXPECT_TRUE(is_header_value("Bearer abc"));
    EXPECT_TRUE(is_header_value("Bearer a\tb"));
    EXPECT_TRUE(is_header_value("Bearer \xc3\xa9\x80\xff"));
    EXPECT_FALSE(is_header_value("Bearer abc\n"));
    EXPECT_FALSE(is_header_value("Bearer a\rb"));
    EXPECT_FALSE(is_header_value(std::string("Bearer a\0b", 10)));
    EXPECT_FALSE(is_header_value("Bearer a\x1f"));
    EXPECT_FALSE(is_header_value("Bearer a\x7f"));
}

TEST(HttpSettings, Defaults) {
    const signin::HttpDeadlines deadlines;
    EXPECT_EQ(deadlines.connect, std::chrono::seconds(4));
    EXPECT_EQ(deadlines.request, std::chrono::seconds(8));
    const auto normal = default_http_settings(deadlines);
    EXPECT_EQ(normal.connect_timeout, std::chrono::seconds(4));
    EXPECT_EQ(normal.user_agent, "TalvoDesktop-Signin/0.1.0");
    EXPECT_EQ(normal.request_timeout, std::chrono::seconds(8));
    const auto quick = default_http_settings({std::chrono::milliseconds(30), std::chrono::milliseconds(70)});
    EXPECT_EQ(quick.connect_timeout, std::chrono::milliseconds(30));
    EXPECT_EQ(quick.request_timeout, std::chrono::milliseconds(70));
    // What a client built without arguments carries.
    signin::HttpClient client = signin::http_client();
    EXPECT_EQ(client.impl().settings.connect_timeout, std::chrono::seconds(4));
    EXPECT_EQ(client.impl().settings.request_timeout, std::chrono::seconds(8));
}

}  // namespace
