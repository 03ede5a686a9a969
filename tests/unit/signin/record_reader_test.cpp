/*
 * Checks which JSON texts parse_record accepts as a shared record and what it reads from them. Two
 * tables drive it: ReadingRules pairs a whole text with the record or refusal it must yield, and
 * SkippedValues puts one value under an unknown key inside an otherwise valid record. Both build
 * object texts from the same member fragments. A refusal is nullopt in both, and a success is
 * compared as a whole record.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "signin/record.hpp"

namespace {

using signin::SharedRecord;
using namespace std::string_literals;

// Sixteen characters, a length the reader accepts; the table shows that three are refused. Cases
// that add a character to it, such as an escaped line feed, therefore fail for that character and
// not for being too short.
const std::string kToken = "abcdefghijklmnop";
const std::string kUser = "user-1";

// Adds just the braces. Commas are left to the caller, so a case can reorder, repeat or leave out
// members, or put a stray byte between them.
std::string object(const std::string& members) { return "{" + members + "}"; }
// The member fragments are JSON source text with no trailing comma. The version is a bare number,
// since "1" in quotes is refused.
const std::string kV = "\"v\":1";
const std::string kUserMember = "\"user_id\":\"" + kUser + "\"";
const std::string kTokenMember = "\"refresh_token\":\"" + kToken + "\"";
// The one optional member: a text without it still loads, with a stamp of 0.
const std::string kStamp = "\"updated_at\":1700000000000";
const std::string kValid = object(kV + "," + kUserMember + "," + kTokenMember + "," + kStamp);

// The defaults match kValid. Cases without a stamp pass 0, and one also replaces the token, to
// show that the JSON escape \/ is decoded to a slash.
SharedRecord expected(std::int64_t stamp = 1700000000000, std::string token = kToken) {
    return SharedRecord{1, kUser, std::move(token), stamp};
}

struct ReadCase {
    const char* name;
    // A std::string and not a char pointer, because some cases hold NUL bytes; those use literals
    // with the s suffix, which keeps what follows the NUL.
    std::string text;
    std::optional<SharedRecord> record;
};
// GoogleTest finds this by its argument type and prints the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadingRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRules, Table) {
    const ReadCase& c = GetParam();
    // Comparing optionals covers both outcomes: two empty ones are equal, and an empty one never
    // equals a record.
    EXPECT_EQ(signin::parse_record(c.text), c.record) << c.text;
}

const std::optional<SharedRecord> kNone = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Record, ReadingRules,
    ::testing::Values(
        // The object form.
        ReadCase{"InOrder", kValid, expected()},
        ReadCase{"OtherOrder", object(kStamp + "," + kTokenMember + "," + kV + "," + kUserMember), expected()},
        ReadCase{"ExtraMembersSkipped",
                 object(kV + ",\"x\":{\"v\":2,\"user_id\":[1,{\"a\":null}]}," + kUserMember + ",\"y\":[true,1.5e3]," +
                        kTokenMember + ",\"x\":\"again\"," + kStamp),
                 expected()},
        ReadCase{"MissingStampReadsZero", object(kV + "," + kUserMember + "," + kTokenMember), expected(0)},
        ReadCase{"MissingVersion", object(kUserMember + "," + kTokenMember), kNone},
        ReadCase{"MissingUser", object(kV + "," + kTokenMember), kNone},
        ReadCase{"MissingToken", object(kV + "," + kUserMember), kNone},
        ReadCase{"VersionTwice", object(kV + "," + kUserMember + "," + kTokenMember + "," + kV), kNone},
        ReadCase{"UserTwice", object(kV + "," + kUserMember + "," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"StampTwice", object(kV + "," + kUserMember + "," + kTokenMember + "," + kStamp + "," + kStamp),
                 kNone},
        ReadCase{"EscapedKeyIsTheSameKey", object(kV + ",\"\\u0076\":1," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"EscapedKeyCounts", object("\"\\u0076\":1," + kUserMember + "," + kTokenMember), expected(0)},
        ReadCase{"KeysAreCaseSensitive", object("\"V\":1," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"EscapesDecodedBeforeChecks",
                 object(kV + "," + kUserMember + ",\"refresh_token\":\"abcdefghijklmno\\/\""),
                 expected(0, "abcdefghijklmno/")},
        ReadCase{"BadSkippedValue", object(kV + ",\"x\":[1,}," + kUserMember + "," + kTokenMember), kNone},
        // White space and what may follow the value.
        ReadCase{"SurroundingWhiteSpace", " \t\r\n" + kValid + "\n\t \r", expected()}, ReadCase{"Empty", "", kNone},
        ReadCase{"OnlyWhiteSpace", " \n\t", kNone}, ReadCase{"SecondValue", kValid + " {}", kNone},
        ReadCase{"TrailingText", kValid + "x", kNone}, ReadCase{"TrailingComma", kValid + ",", kNone},
        ReadCase{"FormFeedIsNotWhiteSpace", kValid + "\f", kNone},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF" + kValid, kNone}, ReadCase{"Comment", "/* c */" + kValid, kNone},
        // Other JSON values.
        ReadCase{"Null", "null", kNone}, ReadCase{"String", "\"" + kValid + "\"", kNone},
        ReadCase{"Number", "1", kNone}, ReadCase{"True", "true", kNone},
        // The array form.
        ReadCase{"ArrayOfThree", "[1,\"" + kUser + "\",\"" + kToken + "\"]", expected(0)},
        ReadCase{"ArrayOfFour", "[1,\"" + kUser + "\",\"" + kToken + "\",-3]", expected(-3)},
        ReadCase{"ArrayOfTwo", "[1,\"" + kUser + "\"]", kNone},
        ReadCase{"ArrayOfFive", "[1,\"" + kUser + "\",\"" + kToken + "\",0,0]", kNone},
        ReadCase{"ArrayNested", "[1,\"" + kUser + "\",\"" + kToken + "\",[0]]", kNone},
        ReadCase{"ArrayWrongOrder", "[\"" + kUser + "\",1,\"" + kToken + "\"]", kNone},
        ReadCase{"EmptyArray", "[]", kNone},
        // Member types.
        ReadCase{"VersionTwo", object("\"v\":2," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"VersionZero", object("\"v\":0," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"VersionFraction", object("\"v\":1.0," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"VersionExponent", object("\"v\":1e0," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"VersionMinusZero", "[-0,\"" + kUser + "\",\"" + kToken + "\"]", kNone},
        ReadCase{"VersionOverByte", object("\"v\":257," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"VersionString", object("\"v\":\"1\"," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"VersionNull", object("\"v\":null," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"VersionLeadingZero", object("\"v\":01," + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"UserNumber", object(kV + ",\"user_id\":1," + kTokenMember), kNone},
        ReadCase{"UserObject", object(kV + ",\"user_id\":{}," + kTokenMember), kNone},
        ReadCase{"TokenNull", object(kV + "," + kUserMember + ",\"refresh_token\":null"), kNone},
        ReadCase{"StampNull", object(kV + "," + kUserMember + "," + kTokenMember + ",\"updated_at\":null"), kNone},
        ReadCase{"StampFraction", object(kV + "," + kUserMember + "," + kTokenMember + ",\"updated_at\":1.5"), kNone},
        ReadCase{"StampExponent", object(kV + "," + kUserMember + "," + kTokenMember + ",\"updated_at\":1e3"), kNone},
        ReadCase{"StampString", object(kV + "," + kUserMember + "," + kTokenMember + ",\"updated_at\":\"5\""), kNone},
        ReadCase{"StampLargest", "[1,\"" + kUser + "\",\"" + kToken + "\",9223372036854775807]",
                 expected(9223372036854775807)},
        ReadCase{"StampSmallest", "[1,\"" + kUser + "\",\"" + kToken + "\",-9223372036854775808]",
                 expected(std::numeric_limits<std::int64_t>::min())},
        ReadCase{"StampTooLarge", "[1,\"" + kUser + "\",\"" + kToken + "\",9223372036854775808]", kNone},
        ReadCase{"StampTooSmall", "[1,\"" + kUser + "\",\"" + kToken + "\",-9223372036854775809]", kNone},
        ReadCase{"StampMinusZero", "[1,\"" + kUser + "\",\"" + kToken + "\",-0]", expected(0)},
        // Checks after reading.
        ReadCase{"UserTooLong", object(kV + ",\"user_id\":\"" + std::string(65, 'u') + "\"," + kTokenMember), kNone},
        ReadCase{"TokenWithSpace", object(kV + "," + kUserMember + ",\"refresh_token\":\"abcdefgh ijklmnop\""), kNone},
        ReadCase{"TokenTooShort", object(kV + "," + kUserMember + ",\"refresh_token\":\"abc\""), kNone},
        ReadCase{"TokenEscapedControl", object(kV + "," + kUserMember + ",\"refresh_token\":\"abcdefghijklmnop\\n\""),
                 kNone},
        ReadCase{"InvalidUtf8InString", object(kV + ",\"user_id\":\"u\xff\"," + kTokenMember), kNone},
        // A lone surrogate escape reads as U+FFFD, which no user id or token holds.
        ReadCase{"UserLoneSurrogate", object(kV + ",\"user_id\":\"\\ud800\"," + kTokenMember), kNone},
        ReadCase{"TokenSurrogatePair",
                 object(kV + "," + kUserMember + ",\"refresh_token\":\"abcdefghijklmnop\\ud83d\\ude00\""), kNone},
        // A NUL byte is JSON nowhere: after the value, between members, or raw inside a string.
        ReadCase{"NulThenJunk", kValid + "\0junk"s, kNone}, ReadCase{"NulAtTheEnd", kValid + "\0"s, kNone},
        ReadCase{"NulBetweenMembers", object(kV + ",\0"s + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"NulInsideString", object(kV + ",\"x\":\"a\0b\","s + kUserMember + "," + kTokenMember), kNone},
        ReadCase{"EscapedNulInSkippedString", object(kV + ",\"x\":\"a\\u0000b\"," + kUserMember + "," + kTokenMember),
                 expected(0)}),
    [](const auto& info) { return std::string(info.param.name); });

// The value of a member with another key, between the record's own members:
// any well-formed JSON value is skipped, anything else makes the text not a record.
struct SkipCase {
    const char* name;
    // Raw JSON text put in unchanged, so a string case carries its own quotes.
    std::string value;
    // True means the surrounding record loads; the skipped value leaves no trace in it.
    bool loads;
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class SkippedValues : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkippedValues, Table) {
    const SkipCase& c = GetParam();
    // The value stands before the user, token and stamp, so a reader that ends it too early or too
    // late cannot find those members in place. With 01 the text starts {"v":1,"x":01,"user_id" and
    // must be refused.
    const std::string text = object(kV + ",\"x\":" + c.value + "," + kUserMember + "," + kTokenMember + "," + kStamp);
    // std::optional(...) gives the two arms a common type; a bare record and nullopt have none.
    EXPECT_EQ(signin::parse_record(text), c.loads ? std::optional(expected()) : std::nullopt) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Record, SkippedValues,
    ::testing::Values(
        SkipCase{"LoneHighSurrogate", "\"\\ud800\"", true}, SkipCase{"LoneLowSurrogate", "\"\\udc00\"", true},
        SkipCase{"HighSurrogateThenOtherEscape", "\"\\ud800\\u0041\\ud800\"", true},
        SkipCase{"SurrogatesReversed", "\"\\ude00\\ud83d\"", true},
        SkipCase{"SurrogateInNestedKey", "{\"\\udbff\":[\"\\ud83d\"]}", true}, SkipCase{"BeyondDouble", "1e400", true},
        SkipCase{"BeyondDoubleNegative", "-1.5E+400", true}, SkipCase{"BeyondDoubleInArray", "[1e400,-1e400]", true},
        SkipCase{"BeyondSixtyFourBits", "123456789012345678901234567890", true},
        SkipCase{"TinyExponent", "1e-400", true},
        SkipCase{"EveryScalar", "[true,false,null,0,-0,0.5,\"\",{},[]]", true},
        SkipCase{"DeepNesting", std::string(100000, '[') + std::string(100000, ']'), true},
        SkipCase{"DeepNestingUnclosed", std::string(100000, '['), false}, SkipCase{"UnpairedBracket", "[1}", false},
        SkipCase{"LeadingZero", "01", false}, SkipCase{"BareFraction", "1.", false},
        SkipCase{"BareExponent", "1e", false}, SkipCase{"BareMinus", "-", false}, SkipCase{"PlusSign", "+1", false},
        SkipCase{"ShortLiteral", "tru", false}, SkipCase{"UnknownEscape", "\"\\x\"", false},
        SkipCase{"ShortUnicodeEscape", "\"\\u12\"", false},
        SkipCase{"HighSurrogateThenBadEscape", "\"\\ud800\\u12\"", false},
        SkipCase{"RawControlByte", "\"a\tb\"", false}, SkipCase{"UnclosedString", "\"abc", false},
        SkipCase{"MemberWithoutValue", "{\"a\"}", false}, SkipCase{"NumberKey", "{1:2}", false},
        SkipCase{"TrailingCommaInArray", "[1,]", false}, SkipCase{"TrailingCommaInObject", "{\"a\":1,}", false},
        SkipCase{"Nothing", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
