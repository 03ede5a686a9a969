// The command channel's JSON reader must agree with nlohmann::json::parse on
// every input: the same value, or a rejection by both. Where the two part on
// purpose (a lone surrogate escape, bytes after a NUL) the library reads the
// text with U+FFFD's escape in place of each lone surrogate, and a NUL
// anywhere is a rejection.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json_reader.hpp"

namespace loom::detail {
namespace {

using nlohmann::json;
using namespace std::string_view_literals;

json library_reading(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return json(json::value_t::discarded);
    const std::string replaced = lone_surrogates_replaced(text);
    return json::parse(replaced.begin(), replaced.end(), nullptr, false);
}

void expect_same(std::string_view text) {
    json library = library_reading(text);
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
        "{}",
        "[]",
        " {\"a\" : [1, 2.5, -3, true, false, null]}\r\n",
        "\"text\"",
        "0",
        "-0",
        "null",
        "\xEF\xBB\xBF{\"bom\":1}",
        "{\"a\":{\"b\":{\"c\":[[[]]]}}}",
        "[1,[2,[3,{\"x\":\"y\"}]]]",
        // Numbers: forms, kinds and limits.
        "1e3",
        "1E+3",
        "1.5e-3",
        "-2",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1e999",
        "01",
        "1.",
        ".5",
        "+1",
        "-",
        "1e",
        "0x10",
        "1.5.5",
        "1e5e5",
        "NaN",
        "Infinity",
        "[1,]",
        "[1 2]",
        "[-]",
        "{\"n\":-0.0}",
        // Strings: escapes, surrogates, control characters, UTF-8.
        R"("\" \\ \/ \b \f \n \r \t")",
        R"("\u00e9\u2028\uD83D\uDE00")",
        R"("\u0000")",
        R"("\uD800")",
        R"("\uDC00")",
        R"("\uD800\u0041")",
        R"("\uD800\\")",
        R"("\u12")",
        R"("\u12G4")",
        R"("\x")",
        "\"tab\tinside\"",
        "\"new\nline\"",
        "\"\x7f\"",
        "\"\xc3\xa9\"",
        "\"\xc3\"",
        "\"\xc0\xaf\"",
        "\"\xe0\x80\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf0\x9f\x98\x80\"",
        "\"\xff\"",
        "\"unterminated",
        "\"a\"\"b\"",
        // Objects: keys, repeats, punctuation.
        R"({"a":1,"a":2})",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({a:1})",
        R"({"a":1 "b":2})",
        "{\"\":0}",
        R"({"k\u00e9y":"v"})",
        "{",
        "[",
        "]",
        "",
        "   ",
        "truex",
        "tru",
        "nul",
        "[true,false,null]",
        "{\"a\":1}garbage",
        "{\"a\":1} ",
        "{\"a\":1}\x00",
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

// A lone surrogate escape is valid JSON text: it reads as U+FFFD, and the
// call goes on. Read alone and inside a document deeper than the reader's
// own limit, which the library reads.
TEST(JsonReader, LoneSurrogatesReadAsTheReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string grin = "\xF0\x9F\x98\x80";
    const struct {
        const char* text;
        std::optional<std::string> value;
    } cases[] = {
        {R"("\ud83d\ude00")", grin},
        {R"("\uD83D\uDE00")", grin},
        {R"("\ud800")", fffd},
        {R"("\udfff")", fffd},
        {R"("a\ud83db")", "a" + fffd + "b"},
        {R"("\ude00\ud83d")", fffd + fffd},
        {R"("\ud800\ud83d\ude00")", fffd + grin},
        {R"("\ud800\u0041")", fffd + "A"},
        {R"("\ud800\n")", fffd + "\n"},
        {R"("\ud800\\")", fffd + "\\"},
        {R"("\\ud800")", "\\ud800"},
        {R"("x\\\ud800")", "x\\" + fffd},
        {R"("\ud800\ud800")", fffd + fffd},
        // What follows a lone surrogate is read as ever.
        {R"("\ud800\u12")", std::nullopt},
        {R"("\ud800\x")", std::nullopt},
        {R"("\ud800)", std::nullopt},
        {R"("\ud8")", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        SCOPED_TRACE(text);
        auto read = read_json(text);
        ASSERT_EQ(read.has_value(), c.value.has_value());
        if (c.value) EXPECT_EQ(read->get<std::string>(), *c.value);

        const std::string deep = std::string(250, '[') + "{\"s\":" + text + "}" + std::string(250, ']');
        auto deep_read = read_json(deep);
        ASSERT_EQ(deep_read.has_value(), c.value.has_value());
        if (!c.value) continue;
        const json* inner = &*deep_read;
        for (int i = 0; i < 250; ++i) inner = &(*inner)[0];
        EXPECT_EQ((*inner)["s"].get<std::string>(), *c.value);
    }
}

// Nothing may follow the value but JSON white space: not a NUL (where the
// library stops reading), not anything after it. At the top and after a
// document deeper than the reader's own limit.
TEST(JsonReader, BytesAfterTheValueAreRefused) {
    const struct {
        std::string_view value;
        std::string_view after;
        bool accepted;
    } cases[] = {
        {"{\"a\":1}"sv, ""sv, true},
        {"{\"a\":1}"sv, " \r\n\t"sv, true},
        {"{\"a\":1}"sv, "\0"sv, false},
        {"{\"a\":1}"sv, "\0<html>"sv, false},
        {"{\"a\":1}"sv, " \0 "sv, false},
        {"{\"ticket\":\"1234567890123456\"}"sv, "\0<html>"sv, false},
        {"{}"sv, "\0{}"sv, false},
        {"\"x\""sv, "\0"sv, false},
        {"1"sv, "\0"sv, false},
        {"null"sv, "\0"sv, false},
        {"{\"a\":1}"sv, "x"sv, false},
        {"{\"a\":1}"sv, "{}"sv, false},
        {"{\"a\":1}"sv, "\xEF\xBB\xBF"sv, false},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(c.value) + std::string(c.after);
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(read_json(text).has_value(), c.accepted);
        const std::string deep =
            std::string(250, '[') + std::string(c.value) + std::string(250, ']') + std::string(c.after);
        EXPECT_EQ(read_json(deep).has_value(), c.accepted);
    }
}

}  // namespace
}  // namespace loom::detail
