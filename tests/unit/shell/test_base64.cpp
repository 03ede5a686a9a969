/*
 * Tests decode_base64 in three ways: fixed inputs with known results, round trips through a local
 * encoder, and comparison with reference_decode on altered text. The fixed cases pin the rules for
 * padding, white space and refused bytes. The other tests use longer inputs, where a decoder that
 * works on several symbols at once could differ from the plain rules. Random data comes from fixed
 * seeds, so a failure shows up again on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base64_reference.hpp"
#include "updater/base64.hpp"

namespace {

using shell::decode_base64;

struct Case {
    std::string in;
    std::optional<std::string> out;  // nullopt: "bad base64"
};

TEST(Base64, DecodesByTheChunkRules) {
    // Q is 16, or 010000, so QQ gives 010000 010000: the first eight bits are A and the four left
    // over are dropped. In the same way the fifth symbol of QUJDR adds nothing after ABC.
    const Case cases[] = {
        {"", std::string()},
        {"=", std::string()},
        {"QQ", "A"},
        {"QQ==", "A"},
        {"QQ=", "A"},
        {"QUI", "AB"},
        {"QUJD", "ABC"},
        {"QUJDRA", "ABCD"},
        {"Q", std::string()},  // one symbol's 6 bits make no byte
        {"QUJDR", "ABC"},
        {"Q Q\t\r\n", "A"},  // the four skipped bytes, anywhere
        {" \n\t\r", std::string()},
        {"QU\nJD", "ABC"},    // white space splitting a group
        {"QUJD=!!!", "ABC"},  // whatever follows the first "=" is unread
        {"QQ==QUJD", "A"},
        {"=QUJD", std::string()},
        {"+/+/", "\xfb\xff\xbf"},
        {"AAAA", std::string(3, '\0')},
        {"////", "\xff\xff\xff"},
        {"QUJ-", std::nullopt},  // URL-safe alphabet
        {"QUJ_", std::nullopt},
        {"QQ\f", std::nullopt},  // form feed
        {"QQ\v", std::nullopt},  // vertical tab
        {std::string("QQ\0", 3), std::nullopt},
        {"QUJD\xc3\xa9", std::nullopt},
        {"!QUJD", std::nullopt},
        {"QUJDQUJDQUJDQUJDQUJD!", std::nullopt},  // stray byte after the fast path
    };
    for (const auto& c : cases) {
        auto got = decode_base64(c.in);
        // An empty string is a successful result and differs from nullopt, so presence is tested
        // before the bytes are compared.
        if (c.out) {
            ASSERT_TRUE(got) << "input: " << c.in;
            EXPECT_EQ(*got, *c.out) << "input: " << c.in;
        } else {
            EXPECT_FALSE(got) << "input: " << c.in;
        }
    }
}

// Text-book encoder, for round trips through the word-at-a-time path.
std::string encode(const std::string& bytes) {
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Three bytes become one 24-bit number, read from the top in 6-bit steps: ABC is 0x414243,
    // giving 16, 20, 9 and 3, which is QUJD.
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    // One byte left over fills two symbols, the second padded with zero bits: A becomes QQ==. Two
    // bytes left over fill three symbols, so AB becomes QUI=.
    if (bytes.size() - i == 1) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

TEST(Base64, RoundTripsEveryLengthAndLineWrapping) {
    std::mt19937 rng(7);
    for (std::size_t len = 0; len < 300; ++len) {
        std::string bytes(len, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        std::string text = encode(bytes);
        auto plain = decode_base64(text);
        ASSERT_TRUE(plain);
        EXPECT_EQ(*plain, bytes) << "length " << len;

        // Wrapped at odd widths, so groups are split by white space.
        std::string wrapped;
        for (std::size_t i = 0; i < text.size(); ++i) {
            wrapped += text[i];
            // Seven is not a multiple of four, so successive breaks fall after 3, 2, 1 and 0
            // symbols of a group, reaching each possible split.
            if (i % 7 == 6) wrapped += "\r\n";
        }
        auto unwrapped = decode_base64(wrapped);
        ASSERT_TRUE(unwrapped);
        EXPECT_EQ(*unwrapped, bytes) << "wrapped, length " << len;
    }
}

// Long runs are decoded in blocks of many symbols; every byte value, at
// every place of the first blocks, must still give the plain reading.
TEST(Base64, EveryByteAtEveryPlace) {
    // 150 is a multiple of three, so the text has no padding that would end decoding early.
    std::string bytes(150, '\0');
    std::mt19937 rng(5);
    for (auto& b : bytes) b = static_cast<char>(rng());
    const std::string text = encode(bytes);  // 200 symbols
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte) {
        const char kind = static_cast<char>(byte);
        for (std::size_t at = 0; at < 70; ++at) {
            for (bool replace : {true, false}) {
                std::string in = text;
                if (replace) {
                    in[at] = kind;
                } else {
                    // Inserting moves every later symbol one place on, unlike replacing. An
                    // inserted space must leave the result unchanged, while an inserted = at place
                    // 4 cuts it to three bytes.
                    in.insert(at, 1, kind);
                }
                auto expected = shell::testing::reference_decode(in);
                auto got = decode_base64(in);
                ASSERT_EQ(got.has_value(), expected.has_value())
                    << "byte " << int(static_cast<unsigned char>(kind)) << " at " << at;
                if (expected) {
                    ASSERT_EQ(*got, *expected) << "byte " << int(static_cast<unsigned char>(kind)) << " at " << at;
                }
            }
        }
    }
}

TEST(Base64, LargeInputWithAStrayByteFarIn) {
    std::string bytes(1 << 20, '\0');
    std::mt19937 rng(11);
    for (auto& b : bytes) b = static_cast<char>(rng());
    std::string text = encode(bytes);
    auto ok = decode_base64(text);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, bytes);

    // The changed symbol lies well before the closing ==, so the decoder has to read it and refuse
    // the whole input, even though half of it was already good.
    text[text.size() / 2 + 1] = '-';
    EXPECT_FALSE(decode_base64(text));
}

}  // namespace
