// The command channel's JSON reader must agree with nlohmann::json::parse on
// every input: the same value, or a rejection by both.
#include <gtest/gtest.h>

#include "json_reader.hpp"

namespace loom::detail {
namespace {

using nlohmann::json;

void expect_same(std::string_view text) {
    json library = json::parse(text.begin(), text.end(), nullptr, false);
    auto ours = read_json(text);
    if (library.is_discarded()) {
        EXPECT_FALSE(ours.has_value()) << "accepted: " << testing::PrintToString(std::string(text));
    } else {
        ASSERT_TRUE(ours.has_value()) << "rejected: " << testing::PrintToString(std::string(text));
        EXPECT_EQ(*ours, library) << testing::PrintToString(std::string(text));
        EXPECT_EQ(ours->type(), library.type()) << testing::PrintToString(std::string(text));
    }
}

TEST(JsonReader, AgreesWithTheLibrary) {
    const char* cases[] = {
        // Plain documents and white space.
        "{}", "[]", " {\"a\" : [1, 2.5, -3, true, false, null]}\r\n", "\"text\"", "0", "-0", "null",
        "\xEF\xBB\xBF{\"bom\":1}", "{\"a\":{\"b\":{\"c\":[[[]]]}}}", "[1,[2,[3,{\"x\":\"y\"}]]]",
        // Numbers: forms, kinds and limits.
        "1e3", "1E+3", "1.5e-3", "-2", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "1e999", "01", "1.", ".5", "+1", "-", "1e", "0x10", "1.5.5", "1e5e5", "NaN",
        "Infinity", "[1,]", "[1 2]", "[-]", "{\"n\":-0.0}",
        // Strings: escapes, surrogates, control characters, UTF-8.
        R"("\" \\ \/ \b \f \n \r \t")", R"("\u00e9\u2028\uD83D\uDE00")", R"("\u0000")", R"("\uD800")",
        R"("\uDC00")", R"("\uD800\u0041")", R"("\uD800\\")", R"("\u12")", R"("\u12G4")", R"("\x")",
        "\"tab\tinside\"", "\"new\nline\"", "\"\x7f\"", "\"\xc3\xa9\"", "\"\xc3\"", "\"\xc0\xaf\"",
        "\"\xe0\x80\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xf0\x9f\x98\x80\"", "\"\xff\"",
        "\"unterminated", "\"a\"\"b\"",
        // Objects: keys, repeats, punctuation.
        R"({"a":1,"a":2})", R"({"a":1,})", R"({"a" 1})", R"({a:1})", R"({"a":1 "b":2})", "{\"\":0}",
        R"({"k\u00e9y":"v"})", "{", "[", "]", "", "   ", "truex", "tru", "nul", "[true,false,null]",
        "{\"a\":1}garbage", "{\"a\":1} ", "{\"a\":1}\x00",
    };
    for (const char* text : cases) expect_same(text);
    expect_same(std::string_view("\"nul\0inside\"", 12));
}

TEST(JsonReader, LongStringsAndDeepDocuments) {
    std::string big(1 << 20, 'x');
    big[1000] = '\\';
    big.insert(1001, "n");
    expect_same("{\"data\":\"" + big + "\"}");
    auto read = read_json("{\"data\":\"" + std::string(3 << 20, 'y') + "\"}");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)["data"].get_ref<const std::string&>().size(), 3u << 20);

    // Every kind of byte that ends a plain run, at every place of a block
    // the reader searches at once and across the block boundaries.
    const std::string specials[] = {"\"", "\\n", "\\u00e9", "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xc3", "\x80", "\xff"};
    for (const std::string& special : specials) {
        for (std::size_t at = 0; at < 40; ++at) {
            std::string text = std::string(at, 'a') + special + std::string(40 - at, 'b');
            expect_same("[\"" + text + "\"]");
        }
    }

    // Past the reader's own depth the library reads the document.
    for (int depth : {150, 250, 1000}) {
        expect_same(std::string(depth, '[') + std::string(depth, ']'));
        expect_same(std::string(depth, '[') + std::string(depth - 1, ']'));
    }
}

}  // namespace
}  // namespace loom::detail
