#include <gtest/gtest.h>

#include <string>

#include "signin/dir.hpp"
#include "signin/record.hpp"

namespace {

using signin::new_record;

TEST(TokenText, AllowsExactlyTheTokenAlphabet) {
    EXPECT_TRUE(signin::is_token_text(""));
    EXPECT_TRUE(signin::is_token_text("AZaz09+-./=_~"));
    for (char c : std::string(" ,:;!\"#$%&'()*?@[\\]^`{|}\t\n\x7f")) {
        EXPECT_FALSE(signin::is_token_text(std::string("abc") + c)) << int(c);
    }
    EXPECT_FALSE(signin::is_token_text("abc\xc3\xa9"));
    EXPECT_FALSE(signin::is_token_text(std::string("ab\0c", 4)));
}

TEST(NewRecord, ChecksLengthsAndAlphabets) {
    const std::string token16(16, 'a');
    struct Case {
        std::string user_id, token;
        bool accepted;
    };
    const Case cases[] = {
        {"user-1_A", token16, true},
        {std::string(64, 'u'), token16, true},
        {std::string(65, 'u'), token16, false},
        {"", token16, false},
        {"user.1", token16, false},
        {"user 1", token16, false},
        {"us\xc3\xa9r", token16, false},
        {"u", std::string(4096, 'T'), true},
        {"u", std::string(15, 'T'), false},
        {"u", std::string(4097, 'T'), false},
        {"u", "abcdefgh ijklmnop", false},
        {"u", "abcdefgh,ijklmnop", false},
        {"u", "abcdefgh\xc3\xa9ijklmnop", false},
        {"u", "a+b-c.d/e=f_g~h0123", true},
    };
    for (const auto& c : cases) {
        const std::int64_t before = signin::now_ms();
        auto record = new_record(c.user_id, c.token);
        EXPECT_EQ(record.has_value(), c.accepted) << c.user_id << " / " << c.token.size();
        if (record) {
            EXPECT_EQ(record->v, 1);
            EXPECT_EQ(record->user_id, c.user_id);
            EXPECT_EQ(record->refresh_token, c.token);
            EXPECT_GE(record->updated_at, before);
            EXPECT_LE(record->updated_at, signin::now_ms());
        }
    }
}

TEST(RecordJson, FixedOrderCompactNoWhiteSpace) {
    auto record = new_record("user-1", "abcdefghijklmnop/+=");
    ASSERT_TRUE(record);
    EXPECT_EQ(signin::record_json(*record),
              "{\"v\":1,\"user_id\":\"user-1\",\"refresh_token\":\"abcdefghijklmnop/+=\","
              "\"updated_at\":" +
                  std::to_string(record->updated_at) + "}");
}

TEST(RecordJson, EscapesLikeStandardJson) {
    signin::SharedRecord record{255, std::string("a\"b\\c\x01\x1f\b\t\n\f\r/\xc3\xa9\x7f", 16), "t", -42};
    EXPECT_EQ(signin::record_json(record),
              "{\"v\":255,\"user_id\":\"a\\\"b\\\\c\\u0001\\u001f\\b\\t\\n\\f\\r/\xc3\xa9\x7f\","
              "\"refresh_token\":\"t\",\"updated_at\":-42}");
}

TEST(RecordJson, ReadsBackEqual) {
    auto record = new_record(std::string(64, 'u'), std::string(4096, '~'));
    ASSERT_TRUE(record);
    auto text = signin::record_json(*record);
    EXPECT_GT(text.capacity(), 128u);
    EXPECT_EQ(signin::parse_record(text), record);
}

}  // namespace
