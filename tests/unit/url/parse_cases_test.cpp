// The addresses the shell's host checks turn on, each with the href and host
// the parser must give (or its refusal).
#include <string>

#include <gtest/gtest.h>

#include <url/url.hpp>

#include "host_check_cases.hpp"

namespace {

std::string printable(const char* s) {
    std::string out;
    for (const char* p = s; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

TEST(UrlHostCheckCases, HrefAndHost) {
    for (const auto& c : url_test::kHostCheckCases) {
        SCOPED_TRACE(printable(c.input));
        const auto parsed = url::parse(c.input);
        if (c.href == url_test::kFails) {
            EXPECT_FALSE(parsed) << "parsed as " << parsed->href();
            continue;
        }
        ASSERT_TRUE(parsed) << parsed.error().reason;
        EXPECT_EQ(parsed->href(), c.href);
        if (c.host == url_test::kNoHost) {
            EXPECT_EQ(parsed->host(), std::nullopt);
        } else {
            EXPECT_EQ(parsed->host(), std::optional<std::string>(c.host));
        }
    }
}

// A serialised address must mean the same address again: the shell hands
// serialised addresses on to the engine and to a second instance.
TEST(UrlHostCheckCases, HrefParsesToItself) {
    for (const auto& c : url_test::kHostCheckCases) {
        const auto parsed = url::parse(c.input);
        if (!parsed) continue;
        SCOPED_TRACE(parsed->href());
        const auto again = url::parse(parsed->href());
        ASSERT_TRUE(again) << again.error().reason;
        EXPECT_EQ(again->href(), parsed->href());
        EXPECT_EQ(again->host(), parsed->host());
    }
}

}  // namespace
