// Unicode white-space trimming.
#include <gtest/gtest.h>

#include <support/unicode_text.hpp>

namespace {

TEST(TrimUnicodeSpace, TakesWhiteSpaceOffBothEndsOnly) {
    EXPECT_EQ(support::trim_unicode_space(" \t\n\u00a0\u2028x y\u3000\u205f\r"), "x y");
    EXPECT_EQ(support::trim_unicode_space("\u200bx"), "\u200bx");  // a format character is not white space
    EXPECT_EQ(support::trim_unicode_space("   "), "");
    EXPECT_EQ(support::trim_unicode_space(" \xff "), "\xff");
}

}  // namespace
