// The updater's pure rules: installer names and kinds, the progress figure
// and its event payload.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "updater/installer_name.hpp"
#include "updater/update_progress.hpp"

namespace {

using shell::installer_file_name;

// The checks run in a fixed order. The part after the last "/" or "\" is taken on every platform,
// disallowed characters are dropped, outer dots are stripped, and only then are emptiness and the
// suffix judged. So "..exe" shrinks to "exe" and fails for its kind, while "setup.exe/" has an
// empty last part and fails as a bad name.
TEST(InstallerName, KeepsTheLastPartsSafeCharactersAndCase) {
    struct Case {
        std::string filename;
        std::string expected;  // a name, or the error text
    };
    const Case cases[] = {
        {"C:\\Users\\x\\Setup 2.0.EXE", "Setup2.0.EXE"},
        {"/downloads/talvo-1.4_amd64.deb", "talvo-1.4_amd64.deb"},
        {"a/b\\c/Talvo.AppImage", "Talvo.AppImage"},
        {"..\\..\\evil.exe", "evil.exe"},
        {"...Setup.msi...", "Setup.msi"},          // dots stripped at both ends only
        {"S\xc3\xa9tup\x01\x7f.exe", "Stup.exe"},  // non-ASCII and control bytes dropped
        {"se tup$(x);.deb", "setupx.deb"},
        {"..exe", "unsupported installer kind"},  // stripped to "exe"
        {"setup.zip", "unsupported installer kind"},
        {"setup.exe.txt", "unsupported installer kind"},
        {"setup.exe/", "bad installer name"},  // nothing after the last "/"
        {"setup.exe\\", "bad installer name"},
        {"", "bad installer name"},
        {"...", "bad installer name"},
        {"\xd8\xa2\xd8\xb2.exe/\xe2\x80\x8b", "bad installer name"},
    };
    for (const auto& c : cases) {
        auto got = installer_file_name(c.filename);
        // One column serves both outcomes. A returned name can't be mistaken for an error text,
        // because the error texts contain spaces and spaces are dropped from names.
        EXPECT_EQ(got ? *got : got.error(), c.expected) << "filename: " << c.filename;
    }
}

TEST(InstallerName, AcceptsEverySuffixInAnyCase) {
    for (const char* name : {"a.exe", "a.EXE", "a.Exe", "a.msi", "a.MsI", "a.appimage", "a.AppImage", "a.APPIMAGE",
                             "a.deb", "a.DEB", "a.dEb"}) {
        auto got = installer_file_name(name);
        ASSERT_TRUE(got) << name;
        EXPECT_EQ(*got, name);  // the case is kept
    }
    for (const char* name : {"exe", "a.ex", "a.exe.", "a.appimag", "a.de b"}) {
        // "a.exe." loses its trailing dot and passes; the others fail.
        auto got = installer_file_name(name);
        // The space in "a.de b" is dropped before the suffix is compared, so it is accepted as
        // "a.deb". A bare "exe" has no dot and is refused.
        EXPECT_EQ(got.has_value(), std::string(name) == "a.exe." || std::string(name) == "a.de b") << name;
    }
}

TEST(InstallerName, LengthLimitIs128KeptBytes) {
    const std::string suffix = ".exe";
    // 124 letters plus the 4 bytes of ".exe" make exactly 128.
    std::string at_limit = std::string(128 - suffix.size(), 'a') + suffix;
    auto ok = installer_file_name(at_limit);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 128u);

    // One byte more, 129, is refused outright; the name is not cut to fit.
    auto over = installer_file_name("b" + at_limit);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "bad installer name");

    // Dropped characters do not count.
    auto spaced = installer_file_name("   " + at_limit + "...");
    // The input is 134 bytes long, but 3 spaces and 3 dots go before the length is measured,
    // leaving 128.
    ASSERT_TRUE(spaced);
    EXPECT_EQ(*spaced, at_limit);
}

// A whole path is accepted here, and the suffix must end it: ".debx" does not count as ".deb".
TEST(InstallerKind, FollowsTheLowerCasedSuffix) {
    using shell::InstallerKind;
    EXPECT_EQ(shell::installer_kind("/tmp/talvo-update/X.EXE"), InstallerKind::Exe);
    EXPECT_EQ(shell::installer_kind("/tmp/talvo-update/X.Msi"), InstallerKind::Msi);
    EXPECT_EQ(shell::installer_kind("/tmp/talvo-update/X.APPIMAGE"), InstallerKind::AppImage);
    EXPECT_EQ(shell::installer_kind("/tmp/talvo-update/X.deb"), InstallerKind::Deb);
    EXPECT_EQ(shell::installer_kind("/tmp/talvo-update/X.debx"), std::nullopt);
}

// A total of 0 means the size is unknown and gives -1, whatever was received. Halves go up: 1 of 8
// is 12.5 and gives 13, where rounding to even would give 12. 199 of 200 is 99.5, so 100 can show
// before the last byte arrives.
TEST(UpdateProgress, PercentRoundsHalfAwayAndCapsAt100) {
    struct Case {
        std::uint64_t received, total;
        std::int32_t percent;
    };
    // The largest counts catch arithmetic that wraps, since multiplying them by 100 does not fit
    // in 64 bits.
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {0, 0, -1},      {4096, 0, -1},  {1, 3, 33},     {2, 3, 67},        {1, 200, 1},  {1, 201, 0},
        {5, 4, 100},     {1, 2, 50},     {1, 8, 13},     {3, 8, 38},        {0, 7, 0},    {7, 7, 100},
        {199, 200, 100}, {397, 400, 99}, {kMax, 1, 100}, {kMax, kMax, 100}, {1, kMax, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::progress_percent(c.received, c.total), c.percent) << c.received << " of " << c.total;
    }
}

TEST(UpdateProgress, PayloadIsCompactWithMembersInOrder) {
    EXPECT_EQ(shell::update_progress_json(shell::make_update_progress(4096, 0)),
              R"({"received":4096,"total":0,"percent":-1})");
    // The largest 64-bit count must be written digit for digit; passing it through a double would
    // change it.
    EXPECT_EQ(shell::update_progress_json(shell::make_update_progress(18446744073709551615u, 1)),
              R"({"received":18446744073709551615,"total":1,"percent":100})");
}

}  // namespace
