// The parts of a parsed URL as the shell reads them, and the refusals.
#include <string>

#include <gtest/gtest.h>

#include <url/url.hpp>

namespace {

url::Url parsed(std::string_view input) {
    auto u = url::parse(input);
    EXPECT_TRUE(u) << input << ": " << (u ? "" : u.error().reason);
    return std::move(u).value();
}

TEST(UrlComponents, AllPartsOfASpecialUrl) {
    const auto u = parsed("HTTPS://us%65r:p%40ss@App.Talvo.Example:8443/a/./b/../c?x=1&y#frag");
    EXPECT_EQ(u.scheme(), "https");
    EXPECT_EQ(u.username(), "us%65r");
    EXPECT_EQ(u.password(), "p%40ss");
    EXPECT_EQ(u.host(), "app.talvo.example");
    EXPECT_EQ(u.port(), 8443);
    EXPECT_EQ(u.path(), "/a/c");
    EXPECT_EQ(u.query(), "x=1&y");
    EXPECT_EQ(u.fragment(), "frag");
    EXPECT_TRUE(u.is_special());
    EXPECT_FALSE(u.has_opaque_path());
    EXPECT_EQ(u.origin(), "https://app.talvo.example:8443");
    EXPECT_EQ(u.href(), "https://us%65r:p%40ss@app.talvo.example:8443/a/c?x=1&y#frag");
}

TEST(UrlComponents, EmptyQueryAndFragmentDifferFromAbsentOnes) {
    const auto with = parsed("https://h/?#");
    EXPECT_EQ(with.query(), "");
    EXPECT_EQ(with.fragment(), "");
    EXPECT_EQ(with.href(), "https://h/?#");
    const auto without = parsed("https://h/");
    EXPECT_EQ(without.query(), std::nullopt);
    EXPECT_EQ(without.fragment(), std::nullopt);
}

TEST(UrlComponents, DefaultPortIsAbsent) {
    EXPECT_EQ(parsed("https://h:443/").port(), std::nullopt);
    EXPECT_EQ(parsed("http://h:80/").port(), std::nullopt);
    EXPECT_EQ(parsed("ws://h:80/").port(), std::nullopt);
    EXPECT_EQ(parsed("ftp://h:21/").port(), std::nullopt);
    EXPECT_EQ(parsed("https://h:0/").port(), 0);
    EXPECT_EQ(parsed("http://h:443/").port(), 443);
    // Non-special schemes have no default port.
    EXPECT_EQ(parsed("sc://h:443/").port(), 443);
    EXPECT_EQ(parsed("sc://h:80/").port(), 80);
}

TEST(UrlComponents, HostIsEmptyForFileAndAbsentForOpaquePaths) {
    const auto file = parsed("file:///tmp/x");
    EXPECT_EQ(file.host(), std::optional<std::string>(""));
    EXPECT_EQ(file.origin(), "null");

    const auto opaque = parsed("mailto:someone@app.talvo.example");
    EXPECT_EQ(opaque.host(), std::nullopt);
    EXPECT_TRUE(opaque.has_opaque_path());
    EXPECT_FALSE(opaque.is_special());
    EXPECT_EQ(opaque.path(), "someone@app.talvo.example");
    EXPECT_EQ(opaque.origin(), "null");
}

TEST(UrlComponents, NonSpecialPathThatLooksLikeAnAuthorityIsMarked) {
    // Path ["", "evil.example"] with no host: without the "/." the href would
    // read back with evil.example as its host.
    const auto u = parsed("sc:/.//evil.example/");
    EXPECT_EQ(u.host(), std::nullopt);
    EXPECT_EQ(u.path(), "//evil.example/");
    EXPECT_EQ(u.href(), "sc:/.//evil.example/");
    EXPECT_EQ(parsed(u.href()).host(), std::nullopt);
}

TEST(UrlComponents, Origins) {
    EXPECT_EQ(parsed("HTTPS://APP.talvo.example:443/x").origin(), "https://app.talvo.example");
    EXPECT_EQ(parsed("wss://[::1]:8080/").origin(), "wss://[::1]:8080");
    EXPECT_EQ(parsed("blob:https://app.talvo.example/uuid").origin(), "https://app.talvo.example");
    EXPECT_EQ(parsed("blob:file:///x").origin(), "null");
    EXPECT_EQ(parsed("blob:bad").origin(), "null");
    EXPECT_EQ(parsed("data:text/plain,x").origin(), "null");
    EXPECT_EQ(parsed("sc://h/").origin(), "null");
}

TEST(UrlComponents, RefusalsSayWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"app.talvo.example", "scheme"}, {"https://", "host"},     {"https://h:65536/", "port"},
        {"https://h:x/", "port"},        {"http://[::1/", "IPv6"}, {"http://1.2.3.256/", "IPv4"},
        {"https://a b/", "host"},
    };
    for (const auto& [input, word] : cases) {
        const auto u = url::parse(input);
        ASSERT_FALSE(u) << input;
        EXPECT_NE(u.error().reason.find(word), std::string::npos) << input << ": " << u.error().reason;
    }
}

TEST(UrlComponents, InputThatIsNotUtf8IsRefused) {
    // The engine only ever sees Unicode text; bytes without a meaning there
    // cannot be checked against its reading.
    const char* const bad_inputs[] = {
        "https://app.talvo.example/\xFF",  // not a UTF-8 byte
        "https://\xC0\xAF/",               // overlong '/'
        "https://h/\xED\xA0\x80",          // a surrogate
        "https://h/\xF4\x90\x80\x80",      // above U+10FFFF
        "https://h/\xE2\x82",              // cut short
    };
    for (const char* bad : bad_inputs) {
        const auto u = url::parse(bad);
        ASSERT_FALSE(u);
        EXPECT_NE(u.error().reason.find("UTF-8"), std::string::npos);
    }
    EXPECT_TRUE(url::parse("https://h/\xF4\x8F\xBF\xBF"));  // U+10FFFF
}

TEST(UrlComponents, NulBytesAreEncodedOrRefused) {
    using namespace std::string_literals;
    EXPECT_EQ(parsed("https://h/a\0b?c\0#d\0e"s).href(), "https://h/a%00b?c%00#d%00e");
    EXPECT_FALSE(url::parse("https://a\0b/"s));
    EXPECT_EQ(parsed("\0https://h/\0"s).href(), "https://h/");
}

}  // namespace
