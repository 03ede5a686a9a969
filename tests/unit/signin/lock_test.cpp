// Lock behaviour that one process can show; races between processes are in
// tests/integration/signin.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "../../common/temp_dir.hpp"
#include "env_scope.hpp"
#include "file_helpers.hpp"
#include "signin/dir.hpp"
#include "signin/lock.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using signin::LockError;

class Lock : public ::testing::Test {
protected:
    test_support::TempDir temp{"signin-test"};
    fs::path dir = temp.path() / "talvo-signin-test";
    fs::path file = dir / "device.lock";
};

double mtime_seconds(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return -1e9;
    return st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9;
}

double mtime_age_seconds(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return -1e9;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (now.tv_sec - st.st_mtim.tv_sec) + (now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
}

TEST_F(Lock, TakeCreatesPrivateDirectoryAndPidFile) {
    const mode_t old_mask = ::umask(022);
    fs::path nested = temp.path() / "parent" / "talvo-signin-x";
    auto guard = signin::acquire_lock(nested, signin::kLockWait);
    ::umask(old_mask);
    ASSERT_TRUE(guard) << guard.error().text;
    EXPECT_TRUE(guard->held());
    EXPECT_EQ(guard->path(), nested / "device.lock");
    EXPECT_EQ(read_file(nested / "device.lock"), std::to_string(::getpid()) + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((temp.path() / "parent").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    signin::release_lock(*guard);
    EXPECT_FALSE(guard->held());
    EXPECT_FALSE(fs::exists(nested / "device.lock"));
    // Only the lock file and the marker ever live there.
    EXPECT_TRUE(fs::is_empty(nested));
}

TEST_F(Lock, SecondReleaseChangesNothing) {
    auto first = signin::acquire_lock(dir, 1s);
    ASSERT_TRUE(first);
    signin::release_lock(*first);
    auto second = signin::acquire_lock(dir, 1s);
    ASSERT_TRUE(second);
    signin::release_lock(*first);
    EXPECT_TRUE(fs::exists(file));
    signin::release_lock(*second);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Lock, NotReentrantWithinOneProcess) {
    auto first = signin::acquire_lock(dir, 1s);
    ASSERT_TRUE(first);
    const auto start = Clock::now();
    auto second = signin::acquire_lock(dir, 200ms);
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, LockError::Kind::Busy);
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 350ms);
    signin::release_lock(*first);
}

TEST_F(Lock, MovedGuardCarriesTheHold) {
    auto taken = signin::acquire_lock(dir, 1s);
    ASSERT_TRUE(taken);
    signin::LockGuard moved = std::move(*taken);
    EXPECT_FALSE(taken->held());
    signin::release_lock(*taken);
    EXPECT_TRUE(fs::exists(file));
    signin::release_lock(moved);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Lock, IoWhenTheDirectoryCannotBeMade) {
    write_file(temp.path() / "plain-file", "x");
    const auto start = Clock::now();
    auto taken = signin::acquire_lock(temp.path() / "plain-file" / "talvo-signin-x", 3s);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, LockError::Kind::Io);
    EXPECT_FALSE(taken.error().text.empty());
    EXPECT_LT(Clock::now() - start, 100ms);
}

// The name derived under the temporary directory, where another user may have
// made it first (other names follow links: dir_links_test.cpp).
class LockInTemporaryDir : public Lock {
protected:
    void SetUp() override {
        env.derive_signin_dir_under(temp.path().string());
        dir = signin::signin_dir();
        file = dir / "device.lock";
    }
    EnvScope env;
};

TEST_F(LockInTemporaryDir, IoWhenTheDirectoryIsASymlink) {
    fs::create_directory(temp.path() / "real");
    fs::create_symlink(temp.path() / "real", dir);
    auto taken = signin::acquire_lock(dir, 3s);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, LockError::Kind::Io);
    EXPECT_TRUE(fs::is_empty(temp.path() / "real"));
}

TEST_F(LockInTemporaryDir, IoWhenTheDirectoryBelongsToAnotherUser) {
    if (!running_as_root()) GTEST_SKIP() << "needs root to hand a directory to another user";
    fs::create_directory(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(::chown(dir.c_str(), 4321, 4321), 0);
    auto taken = signin::acquire_lock(dir, 3s);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, LockError::Kind::Io);
    EXPECT_FALSE(fs::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
}

// A stale lock that cannot be deleted must not be retried without end.
TEST_F(Lock, UndeletableStaleFileEndsInBusy) {
    fs::create_directories(file);  // a directory cannot be unlinked as a file
    ASSERT_TRUE(set_mtime_offset(file, -60));
    const auto start = Clock::now();
    auto taken = signin::acquire_lock(dir, 300ms);
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, LockError::Kind::Busy);
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 450ms);
}

TEST_F(Lock, RefreshMovesTheTimeOfOurOwnFile) {
    auto holder = signin::acquire_lock(dir, 1s);
    ASSERT_TRUE(holder);
    const double taken_at = mtime_seconds(file);
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(signin::refresh_lock(*holder));
    EXPECT_GE(mtime_seconds(file) - taken_at, 0.05);
    // Refreshed again and again, it stays ours: release still removes it.
    EXPECT_TRUE(signin::refresh_lock(*holder));
    signin::release_lock(*holder);
    EXPECT_FALSE(fs::exists(file));
}

// After a takeover the name belongs to someone else: the old holder learns
// that it lost the lock, and neither freshens nor deletes the new file.
TEST_F(Lock, HolderLeavesAFileThatIsNoLongerItsOwn) {
    struct Case {
        const char* name;
        double mtime_offset;  // of the file that replaced ours
    };
    // A fresh replacement is what another taker leaves; a stale one could be
    // mistaken for ours by a holder that looked at age alone.
    for (const Case& c : {Case{"fresh", 0}, Case{"stale", -25}}) {
        auto holder = signin::acquire_lock(dir, 1s);
        ASSERT_TRUE(holder) << c.name;
        ASSERT_TRUE(fs::remove(file));
        write_file(file, "4242\n");
        ASSERT_TRUE(set_mtime_offset(file, c.mtime_offset));
        const double before = mtime_seconds(file);
        EXPECT_FALSE(signin::refresh_lock(*holder)) << c.name;
        EXPECT_EQ(mtime_seconds(file), before) << c.name;
        // Asking again does not make it ours.
        EXPECT_FALSE(signin::refresh_lock(*holder)) << c.name;
        signin::release_lock(*holder);
        EXPECT_EQ(read_file(file), "4242\n") << c.name;
        ASSERT_TRUE(fs::remove(file));
    }
}

// A holder whose file is gone altogether (a sibling cleared it) has lost it
// too, and does not bring it back.
TEST_F(Lock, HolderWhoseFileVanishedHasLostIt) {
    auto taken = signin::acquire_lock(dir, 1s);
    ASSERT_TRUE(taken);
    signin::HeldLock lock(std::move(*taken));
    EXPECT_TRUE(lock.refresh());
    ASSERT_TRUE(fs::remove(file));
    EXPECT_FALSE(lock.refresh());
    EXPECT_FALSE(fs::exists(file));
}

// A holder that lost its lock takes it again only where no file stands at the
// name; another holder's file is left as it is.
TEST_F(Lock, HolderTakesAgainOnlyAVanishedFile) {
    auto taken = signin::acquire_lock(dir, 1s);
    ASSERT_TRUE(taken);
    signin::HeldLock lock(std::move(*taken));
    ASSERT_TRUE(fs::remove(file));
    EXPECT_FALSE(lock.refresh());
    ASSERT_TRUE(lock.take_again());
    EXPECT_EQ(read_file(file), std::to_string(::getpid()) + "\n");
    EXPECT_TRUE(lock.refresh());

    ASSERT_TRUE(fs::remove(file));
    write_file(file, "4242\n");
    ASSERT_TRUE(set_mtime_offset(file, -25));
    EXPECT_FALSE(lock.refresh());
    EXPECT_FALSE(lock.take_again());
    EXPECT_EQ(read_file(file), "4242\n");
    EXPECT_GT(mtime_age_seconds(file), 24.0);
}

// The scoped holder releases on the way out, but only its own file.
TEST_F(Lock, HeldLockReleasesItsOwnFileOnScopeExit) {
    {
        auto taken = signin::acquire_lock(dir, 1s);
        ASSERT_TRUE(taken);
        signin::HeldLock lock(std::move(*taken));
        EXPECT_TRUE(fs::exists(file));
    }
    EXPECT_FALSE(fs::exists(file));
    {
        auto taken = signin::acquire_lock(dir, 1s);
        ASSERT_TRUE(taken);
        signin::HeldLock lock(std::move(*taken));
        ASSERT_TRUE(fs::remove(file));
        write_file(file, "4242\n");
    }
    EXPECT_EQ(read_file(file), "4242\n");
}

TEST_F(Lock, ReleasedGuardIsNotRefreshed) {
    auto holder = signin::acquire_lock(dir, 1s);
    ASSERT_TRUE(holder);
    signin::release_lock(*holder);
    write_file(file, "1\n");
    ASSERT_TRUE(set_mtime_offset(file, -25));
    EXPECT_FALSE(signin::refresh_lock(*holder));
    EXPECT_GT(mtime_age_seconds(file), 24.0);
}

}  // namespace
