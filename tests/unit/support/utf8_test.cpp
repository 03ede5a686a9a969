// The one UTF-8 decoder, through its readers: the validity check and the
// lossy reading with one U+FFFD per maximal ill-formed subpart.
#include <gtest/gtest.h>

#include <string>

#include <support/utf8.hpp>

namespace {

TEST(LossyUtf8, ReplacesEachMaximalBadSubpart) {
    struct Case {
        std::string in, out;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"/tmp/plain", "/tmp/plain"},
        {"/tmp/\xd9\x85\xe2\x82\xac\xf0\x9f\x98\x80", "/tmp/\xd9\x85\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"a\xffz", "a" + r + "z"},
        {"a\xe2\x82z", "a" + r + "z"},  // truncated three-byte sequence: one replacement
        {"a\xe2\x82", "a" + r},
        {"\xc0\xaf", r + r},                  // overlong lead, then a lone continuation
        {"\xe0\x80\xaf", r + r + r},          // overlong three-byte form
        {"\xed\xa0\x80", r + r + r},          // surrogate: not a subpart of anything
        {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xf0\x9f\x98", r},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(support::lossy_utf8(c.in), c.out);
        // Valid exactly where nothing is replaced.
        EXPECT_EQ(support::is_valid_utf8(c.in), c.in == c.out) << c.in;
    }
    EXPECT_TRUE(support::is_valid_utf8("fa_IR.UTF-8 \u06a9 \U0001f600 \U0010ffff"));
}

TEST(Utf8, EncodesEachLengthAndReadsItBack) {
    struct Case {
        char32_t code_point;
        std::string bytes;
    };
    const Case cases[] = {
        {U'\0', std::string(1, '\0')},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xFFFD, "\xef\xbf\xbd"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        support::append_utf8(out, c.code_point);
        EXPECT_EQ(out, "x" + c.bytes) << static_cast<unsigned>(c.code_point);
        EXPECT_EQ(support::utf8_sequence_length(c.bytes), static_cast<int>(c.bytes.size()));
    }
}

}  // namespace
