#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "../../common/temp_dir.hpp"
#include "env_scope.hpp"
#include "file_helpers.hpp"
#include "signin/dir.hpp"
#include "signin/marker.hpp"

namespace {

namespace fs = std::filesystem;
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

struct MarkerCase {
    std::string text;
    std::int64_t expected;
};

TEST(MarkerText, ReadsOneSignedDecimalStampOrZero) {
    const MarkerCase cases[] = {
        {"1700000000123\n", 1700000000123},
        {"  42  ", 42},
        {"+7", 7},
        {"-5\n", -5},
        {"0", 0},
        {"\t\r\n\v\f 9 \n", 9},
        // Unicode white space: no-break space, ideographic space, line separator.
        {"\xc2\xa0"
         "11\xe3\x80\x80",
         11},
        {"\xe2\x80\xa8"
         "12",
         12},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"99999999999999999999999", 0},
        {"", 0},
        {"\n", 0},
        {"+", 0},
        {"-", 0},
        {"+-5", 0},
        {"12abc", 0},
        {"1.5", 0},
        {"1 2", 0},
        {"0x10", 0},
        // Arabic-Indic digits are not ASCII digits.
        {"\xd9\xa1", 0},
        // Not UTF-8 anywhere in the file.
        {"42\n\xff", 0},
        // A zero-width space is not white space.
        {"\xe2\x80\x8b"
         "5",
         0},
    };
    for (const auto& c : cases) EXPECT_EQ(signin::parse_marker_text(c.text), c.expected) << '"' << c.text << '"';
}

TEST(MarkerStamp, IsAlwaysGreaterThanTheOneItReplaces) {
    EXPECT_EQ(signin::next_signout_stamp(1000, 0), 1000);
    EXPECT_EQ(signin::next_signout_stamp(1000, 999), 1000);
    // Two sign-outs within one millisecond.
    EXPECT_EQ(signin::next_signout_stamp(1000, 1000), 1001);
    // A marker an hour ahead of the clock.
    EXPECT_EQ(signin::next_signout_stamp(1000, 1000 + 3'600'000), 1000 + 3'600'001);
    EXPECT_EQ(signin::next_signout_stamp(1000, -5), 1000);
    // The addition wraps: the largest stamp is followed by the current time.
    EXPECT_EQ(signin::next_signout_stamp(1000, kMax), 1000);
}

class MarkerFiles : public ::testing::Test {
protected:
    test_support::TempDir temp{"signin-test"};
    fs::path dir = temp.path() / "talvo-signin-test";
    fs::path marker = dir / "signed-out-at";
};

TEST_F(MarkerFiles, MissingDirectoryOrMarkerReadsZero) {
    EXPECT_EQ(signin::signed_out_at(dir), 0);
    fs::create_directory(dir);
    EXPECT_EQ(signin::signed_out_at(dir), 0);
    write_file(marker, "5000\n");
    EXPECT_EQ(signin::signed_out_at(dir), 5000);
}

// Up to 64 KiB a marker is read whole (white space and all); one byte more
// and it is no marker.
TEST_F(MarkerFiles, LongerThan64KiBReadsZero) {
    fs::create_directory(dir);
    const std::string stamp = "5000\n";
    const std::size_t limit = 64 * 1024;
    write_file(marker, std::string(limit - stamp.size(), ' ') + stamp);
    EXPECT_EQ(signin::signed_out_at(dir), 5000);
    write_file(marker, std::string(limit - stamp.size() + 1, ' ') + stamp);
    EXPECT_EQ(signin::signed_out_at(dir), 0);
    write_file(marker, stamp + std::string(1 << 20, '\n'));
    EXPECT_EQ(signin::signed_out_at(dir), 0);
    // The next sign-out passes it like any marker that does not read.
    const std::int64_t before = signin::now_ms();
    auto written = signin::write_signout_marker(dir);
    ASSERT_TRUE(written.has_value());
    EXPECT_GE(*written, before);
    EXPECT_EQ(read_file(marker), std::to_string(*written) + "\n");
}

TEST_F(MarkerFiles, WriterCreatesTheDirectoryAndWritesStampAndLineFeed) {
    fs::path nested = temp.path() / "a" / "b" / "talvo-signin-x";
    const std::int64_t before = signin::now_ms();
    auto stamp = signin::write_signout_marker(nested);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_GE(*stamp, before);
    EXPECT_LE(*stamp, signin::now_ms());
    EXPECT_EQ(read_file(nested / "signed-out-at"), std::to_string(*stamp) + "\n");
    EXPECT_EQ(signin::signed_out_at(nested), *stamp);
}

TEST_F(MarkerFiles, WriterPassesAFutureOrJunkMarker) {
    fs::create_directory(dir);
    const std::int64_t ahead = signin::now_ms() + 3'600'000;
    write_file(marker, std::to_string(ahead) + "\n");
    EXPECT_EQ(signin::write_signout_marker(dir), ahead + 1);
    EXPECT_EQ(read_file(marker), std::to_string(ahead + 1) + "\n");

    write_file(marker, "junk");
    const std::int64_t before = signin::now_ms();
    auto stamp = signin::write_signout_marker(dir);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_GE(*stamp, before);
    EXPECT_LE(*stamp, signin::now_ms());

    // Back to back: never the same stamp twice.
    auto first = signin::write_signout_marker(dir);
    auto second = signin::write_signout_marker(dir);
    ASSERT_TRUE(first && second);
    EXPECT_GT(*second, *first);
}

// The name derived under the temporary directory, where another user may have
// made it first.
class MarkerInTemporaryDir : public MarkerFiles {
protected:
    void SetUp() override { env.derive_signin_dir_under(temp.path().string()); }
    EnvScope env;
};

// Nothing is read or written through a symlink at the marker's name, and the
// directory derived under the temporary directory is not used through a
// symlink or when another user's.
TEST_F(MarkerInTemporaryDir, SymlinksAreNotFollowed) {
    fs::create_directory(dir);
    fs::path elsewhere = temp.path() / "elsewhere";
    write_file(elsewhere, "777\n");
    fs::create_symlink(elsewhere, marker);
    EXPECT_EQ(signin::signed_out_at(dir), 0);
    EXPECT_FALSE(signin::write_signout_marker(dir).has_value());
    EXPECT_EQ(read_file(elsewhere), "777\n");

    const fs::path linked_dir = signin::signin_dir();
    ASSERT_EQ(linked_dir, signin::temp_signin_dir());
    fs::create_symlink(dir, linked_dir);
    fs::remove(marker);
    write_file(marker, "5\n");
    EXPECT_EQ(signin::signed_out_at(dir), 5);
    EXPECT_EQ(signin::signed_out_at(linked_dir), 0);
    EXPECT_FALSE(signin::write_signout_marker(linked_dir).has_value());
    EXPECT_EQ(read_file(marker), "5\n");
}

TEST_F(MarkerFiles, MarkerThatIsNoFileReadsZeroWithoutBlocking) {
    fs::create_directory(dir);
    ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
    EXPECT_EQ(signin::signed_out_at(dir), 0);
    EXPECT_FALSE(signin::write_signout_marker(dir).has_value());
}

TEST_F(MarkerInTemporaryDir, OtherUsersDirectoryOrMarkerIsNotTrusted) {
    if (!running_as_root()) GTEST_SKIP() << "needs root to hand files to another user";
    const fs::path dir = signin::signin_dir();
    const fs::path marker = dir / "signed-out-at";
    fs::create_directory(dir);
    write_file(marker, "5\n");
    ASSERT_EQ(::chown(marker.c_str(), 4321, 4321), 0);
    EXPECT_EQ(signin::signed_out_at(dir), 0);
    ASSERT_EQ(::chown(marker.c_str(), 0, 0), 0);
    ASSERT_EQ(::chown(dir.c_str(), 4321, 4321), 0);
    EXPECT_EQ(signin::signed_out_at(dir), 0);
    EXPECT_FALSE(signin::write_signout_marker(dir).has_value());
    EXPECT_EQ(read_file(marker), "5\n");
}

}  // namespace
