/*
 * Checks which directory signin_dir() derives from four environment variables, then checks
 * home_hash and the clock conversion on their own. A table case sets or unsets all four variables
 * through EnvScope before it calls signin_dir(), so the environment of the test run does not
 * decide the result. The hash test pins the same values that end the derived names in the table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "env_scope.hpp"
#include "signin/dir.hpp"

namespace {

using Env = std::optional<std::string>;

struct DirCase {
    // Becomes the test's name, so it must be unique and hold only ASCII letters, digits and
    // underscores.
    const char* name;
    // nullopt leaves a variable unset, which is a different input from an empty string.
    Env signin_dir, runtime_dir, tmpdir, home;
    std::string expected;
};
void PrintTo(const DirCase& c, std::ostream* os) { *os << c.name; }

class SigninDirTable : public ::testing::TestWithParam<DirCase> {};

TEST_P(SigninDirTable, DerivesTheSharedDirectory) {
    const DirCase& c = GetParam();
    EnvScope env;
    env.set("TALVO_SIGNIN_DIR", c.signin_dir);
    env.set("XDG_RUNTIME_DIR", c.runtime_dir);
    env.set("TMPDIR", c.tmpdir);
    env.set("HOME", c.home);
    // Compares the raw string, because path equality goes by element and would not notice a
    // doubled slash.
    EXPECT_EQ(signin::signin_dir().native(), c.expected);
}

const Env kUnset = std::nullopt;

// The suffix follows HOME: /home/user gives 09ba673d and /root gives d5b83f0a, while an unset HOME
// and one that is not UTF-8 share 84222325.
INSTANTIATE_TEST_SUITE_P(
    Env, SigninDirTable,
    ::testing::Values(
        DirCase{"ExplicitAbsolute", "/srv/x/y", "/run/user/1", "/var/tmp", "/home/user", "/srv/x/y"},
        DirCase{"ExplicitRelativeStaysRelative", "rel/dir", kUnset, kUnset, "/home/user", "rel/dir"},
        DirCase{"ExplicitRawBytes", std::string("/tmp/\xff\xfe"), kUnset, kUnset, kUnset, "/tmp/\xff\xfe"},
        DirCase{"EmptyExplicitIsIgnored", "", "/run/user/1000", kUnset, "/home/user",
                "/run/user/1000/talvo-signin-09ba673d"},
        DirCase{"RuntimeDirWins", kUnset, "/run/user/1000", "/var/tmp", "/root",
                "/run/user/1000/talvo-signin-d5b83f0a"},
        DirCase{"RuntimeDirTrailingSlash", kUnset, "/run/user/1000/", kUnset, "/root",
                "/run/user/1000/talvo-signin-d5b83f0a"},
        DirCase{"EmptyRuntimeDirFallsBackToTmpdir", kUnset, "", "/var/tmp", "/home/user",
                "/var/tmp/talvo-signin-09ba673d"},
        DirCase{"NeitherSetGivesSlashTmp", kUnset, kUnset, kUnset, "/home/user", "/tmp/talvo-signin-09ba673d"},
        DirCase{"EmptyTmpdirGivesBareName", kUnset, kUnset, "", "/home/user", "talvo-signin-09ba673d"},
        DirCase{"HomeUnset", kUnset, kUnset, kUnset, kUnset, "/tmp/talvo-signin-84222325"},
        DirCase{"HomeEmpty", kUnset, kUnset, kUnset, "", "/tmp/talvo-signin-84222325"},
        DirCase{"HomeNotUtf8", kUnset, kUnset, kUnset, std::string("/home/\xc3\x28"), "/tmp/talvo-signin-84222325"},
        DirCase{"HomeSurrogateIsNotUtf8", kUnset, kUnset, kUnset, std::string("/home/\xed\xa0\x80"),
                "/tmp/talvo-signin-84222325"}),
    [](const auto& info) { return std::string(info.param.name); });

// The hash is the low half of 64-bit FNV-1a, not 32-bit FNV-1a.
TEST(HomeHash, IsTheLowHalfOfSixtyFourBitFnv1a) {
    for (std::string_view text : {"", "/home/user", "/root", "/home/\xc3\xa9l\xc3\xa8ve", "x"}) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        // The byte must be unsigned: as a signed char, 0xc3 would be sign-extended and change the
        // upper bits of h.
        for (unsigned char b : text) h = (h ^ b) * 0x100000001b3ull;
        EXPECT_EQ(signin::home_hash(text), static_cast<std::uint32_t>(h)) << text;
    }
    EXPECT_EQ(signin::home_hash("/home/user"), 0x09ba673du);
    EXPECT_EQ(signin::home_hash("/root"), 0xd5b83f0au);
    EXPECT_EQ(signin::home_hash(""), 0x84222325u);
}

TEST(NowMs, TruncatesAndClampsBeforeTheEpoch) {
    // 1 s and 999,900,000 ns make 1999.9 ms, cut to 1999 and not rounded.
    EXPECT_EQ(signin::millis_since_epoch(1, 999'900'000), 1999);
    EXPECT_EQ(signin::millis_since_epoch(0, 999'999), 0);
    // -1 s plus 500,000,000 ns is -500 ms, which clamps to 0.
    EXPECT_EQ(signin::millis_since_epoch(-1, 500'000'000), 0);
    EXPECT_EQ(signin::millis_since_epoch(1'700'000'000, 123'456'789), 1'700'000'000'123);
    const std::int64_t now = signin::now_ms();
    EXPECT_GT(now, 1'600'000'000'000);
}

}  // namespace
