// Which sign-in directories are used through a symlink. Only the name derived
// under the shared temporary directory, where another user could have made it
// first, must be the directory itself and this user's; a directory the user
// names, or the derived one under XDG_RUNTIME_DIR, is used as named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "../../common/temp_dir.hpp"
#include "env_scope.hpp"
#include "file_helpers.hpp"
#include "signin/dir.hpp"
#include "signin/lock.hpp"
#include "signin/marker.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kName = "talvo-signin-09ba673d";  // HOME /home/user

struct LinkCase {
    const char* name;
    std::optional<std::string> named;    // TALVO_SIGNIN_DIR, relative to the test's directory
    std::optional<std::string> runtime;  // XDG_RUNTIME_DIR
    std::optional<std::string> tmp;      // TMPDIR
    std::string link;                    // where the symlink to the real directory stands
    bool used;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class DirLinks : public ::testing::TestWithParam<LinkCase> {
protected:
    test_support::TempDir temp{"signin-test"};
    EnvScope env;
    fs::path real = temp.path() / "real";

    std::optional<std::string> in_temp(const std::optional<std::string>& relative) {
        if (!relative) return std::nullopt;
        return relative->empty() ? std::string() : (temp.path() / *relative).string();
    }
};

TEST_P(DirLinks, LockAndMarkerFollowTheLinkOnlyWhereNoOtherUserCouldPlantIt) {
    const LinkCase& c = GetParam();
    env.set("HOME", "/home/user");
    env.set("TALVO_SIGNIN_DIR", in_temp(c.named));
    env.set("XDG_RUNTIME_DIR", in_temp(c.runtime));
    env.set("TMPDIR", in_temp(c.tmp));
    fs::create_directories(real);
    const fs::path link = temp.path() / c.link;
    fs::create_directories(link.parent_path());
    fs::create_symlink(real, link);
    const fs::path dir = signin::signin_dir();
    ASSERT_EQ(dir, link);
    write_file(real / "signed-out-at", "5\n");

    auto taken = signin::acquire_lock(dir, 200ms);
    if (c.used) {
        ASSERT_TRUE(taken) << taken.error().text;
        EXPECT_EQ(read_file(real / "device.lock"), std::to_string(::getpid()) + "\n");
        EXPECT_TRUE(signin::refresh_lock(*taken));
        signin::release_lock(*taken);
        EXPECT_FALSE(fs::exists(real / "device.lock"));
        EXPECT_EQ(signin::signed_out_at(dir), 5);
        auto stamp = signin::write_signout_marker(dir);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(read_file(real / "signed-out-at"), std::to_string(*stamp) + "\n");
        EXPECT_EQ(signin::signed_out_at(dir), *stamp);
    } else {
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error().kind, signin::LockError::Kind::Io);
        EXPECT_FALSE(fs::exists(real / "device.lock"));
        EXPECT_EQ(signin::signed_out_at(dir), 0);
        EXPECT_FALSE(signin::write_signout_marker(dir));
        EXPECT_EQ(read_file(real / "signed-out-at"), "5\n");
    }
    EXPECT_TRUE(fs::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(
    Env, DirLinks,
    ::testing::Values(LinkCase{"NamedThroughALink", "link", "run", "tmp", "link", true},
                      LinkCase{"NamedLinkInsideTheTemporaryDirectory", "tmp/link", std::nullopt, "tmp", "tmp/link",
                               true},
                      LinkCase{"DerivedUnderTheRuntimeDirIsALink", std::nullopt, "run", "tmp", "run/" + kName, true},
                      LinkCase{"DerivedUnderTmpdirIsALink", std::nullopt, std::nullopt, "tmp", "tmp/" + kName, false},
                      LinkCase{"EmptyNamesFallBackToTmpdir", "", "", "tmp", "tmp/" + kName, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The derived name under the temporary directory that another user made is
// refused; another user's directory that the user names is used as named.
TEST(DirOwner, AnotherUsersDirectoryIsRefusedOnlyUnderTheDerivedTemporaryName) {
    if (!running_as_root()) GTEST_SKIP() << "needs root to hand a directory to another user";
    test_support::TempDir temp{"signin-test"};
    EnvScope env;
    env.derive_signin_dir_under(temp.path().string());
    for (const fs::path& dir : {temp.path() / kName, temp.path() / "named"}) {
        fs::create_directory(dir);
        ASSERT_EQ(::chown(dir.c_str(), 4321, 4321), 0);
    }
    ASSERT_EQ(signin::signin_dir(), temp.path() / kName);
    auto refused = signin::acquire_lock(signin::signin_dir(), 200ms);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, signin::LockError::Kind::Io);

    env.set("TALVO_SIGNIN_DIR", (temp.path() / "named").string());
    auto used = signin::acquire_lock(signin::signin_dir(), 200ms);
    ASSERT_TRUE(used) << used.error().text;
    EXPECT_TRUE(fs::exists(temp.path() / "named" / "device.lock"));
    signin::release_lock(*used);
    EXPECT_FALSE(fs::exists(temp.path() / "named" / "device.lock"));
}

}  // namespace
