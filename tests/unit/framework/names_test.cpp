// Small pure parts: event names, channel addresses, origins of page
// addresses, dropped files and the built-in pages' Brotli.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "brotli.hpp"
#include "drag_drop.hpp"
#include "event_name.hpp"
#include "ipc_scheme.hpp"
#include "origin.hpp"

namespace loom::detail {
namespace {

// Checks small functions that turn text or bytes into a result without a window or an event loop.
// The tests are independent of each other, and the functions refuse input in different ways: an
// error with a message, an empty optional, the origin text null, or an entry left out of the list.
// Only the Brotli test needs a helper, compress, which makes the input that brotli_decompress has
// to undo.
TEST(EventName, LettersDigitsAndFourMarks) {
    for (const char* good : {"talvo://update-progress", "a", "A-b_c/d:e9", "loom://files-dropped"}) {
        EXPECT_TRUE(check_event_name(good).has_value()) << good;
    }
    for (const char* bad : {"bad event", "a.b", "a\"b", "a)b", "\u00e9v\u00e9nement", "a\nb", "a;alert(1)"}) {
        auto r = check_event_name(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().message, std::string("invalid event name `") + bad +
                                         "`: only letters, digits, '-', '/', ':' and '_' are allowed");
    }
    // Empty input has its own message, since quoting an empty name would tell the reader nothing.
    EXPECT_EQ(check_event_name("").error().message, "event name must not be empty");
}

TEST(ChannelAddress, TheCommandIsTheDecodedPath) {
    EXPECT_EQ(command_of_address("loom-ipc://localhost/echo"), "echo");
    // Escapes are decoded after the address is split: %3A gives a colon and %7C a bar, and both
    // end up inside the name.
    EXPECT_EQ(command_of_address("loom-ipc://localhost/a%3Ab%7Cc"), "a:b|c");
    // The query is cut off and is not part of the command.
    EXPECT_EQ(command_of_address("loom-ipc://localhost/a%20b?x=1"), "a b");
    // Three escaped bytes, E2 9C 93, form one UTF-8 character.
    EXPECT_EQ(command_of_address("loom-ipc://localhost/%E2%9C%93"), "\u2713");
    // Refused are an empty command, another host, a port, a second path segment, broken escapes,
    // other schemes and an address without a host.
    for (const char* bad :
         {"loom-ipc://localhost/", "loom-ipc://localhost", "loom-ipc://other/echo", "loom-ipc://localhost:1/echo",
          "loom-ipc://localhost/a/b", "loom-ipc://localhost/%zz", "loom-ipc://localhost/%4", "loom://localhost/echo",
          "https://localhost/echo", "loom-ipc:echo"}) {
        EXPECT_EQ(command_of_address(bad), std::nullopt) << bad;
    }
}

TEST(Origin, OfPageAddresses) {
    EXPECT_EQ(origin_of_address("https://app.talvo.example/app/x?y#z"), "https://app.talvo.example");
    // The host is put in lower case and 443 is dropped as the default port of https, while 8080
    // below stays because it is not the default of http.
    EXPECT_EQ(origin_of_address("https://APP.talvo.example:443/"), "https://app.talvo.example");
    EXPECT_EQ(origin_of_address("http://app.talvo.example:8080/"), "http://app.talvo.example:8080");
    EXPECT_EQ(origin_of_address("loom://localhost/index.html"), "loom://localhost");
    // Addresses without a host to name, and text that does not parse, share the opaque origin
    // null.
    EXPECT_EQ(origin_of_address("about:blank"), "null");
    EXPECT_EQ(origin_of_address("data:text/html,x"), "null");
    EXPECT_EQ(origin_of_address("not an address"), "null");
    // The leading slash is optional and is not doubled.
    EXPECT_EQ(app_page_address("index.html"), "loom://localhost/index.html");
    EXPECT_EQ(app_page_address("/index.html"), "loom://localhost/index.html");
}

TEST(FileDrop, OnlyLocalFilesAreDropped) {
    // The list ends at the null pointer. The https entry is skipped without failing the files
    // around it.
    const char* uris[] = {"file:///home/u/a%20b.txt", "https://example.com/x", "file:///tmp/%C3%A9", nullptr};
    EXPECT_EQ(dropped_paths(uris), (std::vector<std::string>{"/home/u/a b.txt", "/tmp/\u00e9"}));
    EXPECT_TRUE(dropped_paths(nullptr).empty());
}

std::vector<std::uint8_t> compress(const std::string& text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // In and out: the room in the buffer before the call, the bytes written after it.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

TEST(Brotli, RoundTripAndDamage) {
    std::string page = "<!doctype html><html><body><!-- placeholder --></body></html>";
    std::string big(300000, 'x');  // more than one output buffer
    // The offset from the start of the string picks the letter, so a to w repeat every 23 bytes.
    for (char& c : big) c = static_cast<char>('a' + (&c - big.data()) % 23);
    EXPECT_EQ(*brotli_decompress(compress(page)), page);
    EXPECT_EQ(*brotli_decompress(compress(big)), big);
    // An empty page is a success with empty text, not a failure.
    EXPECT_EQ(*brotli_decompress(compress("")), "");

    auto packed = compress(page);
    auto truncated = packed;
    // Half a stream never reaches its end mark, so the decoder must report failure and not hand
    // back the part it could read.
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(brotli_decompress(truncated).has_value());
    std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00};
    EXPECT_FALSE(brotli_decompress(garbage).has_value());
}

}  // namespace
}  // namespace loom::detail
