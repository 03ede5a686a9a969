// The shell's --talvo-signout as a process: stopped by a signal while it holds
// the lock, finishing after its lock file vanished, and on a file system
// without flock. The real secret store and the fake platform.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <signin/dir.hpp>
#include <signin/marker.hpp>
#include <signin/record.hpp>
#include <signin/store.hpp>
#include <signin/vault.hpp>

#include "../../unit/signin/file_helpers.hpp"
#include "platform_control.hpp"
#include "worker_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test runs the shell binary as a child process and judges it from outside, by its output
// line, its exit status, the lock file, the record in the secret store and the requests the fake
// platform saw. SetUp gives it an empty start, so whatever is found afterwards comes from that
// run.
class SignOutCli : public ::testing::Test {
protected:
    void SetUp() override {
        const char* shell = std::getenv("E2E_SHELL");
        // The skip has to come before the deletes below, which would otherwise wipe the record and
        // directory of whatever account runs the tests.
        if (!PlatformControl::in_keyring_sandbox() || shell == nullptr) {
            GTEST_SKIP() << "needs the e2e sandbox with its keyring, fake platform and shell (sandbox.py --keyring)";
        }
        shell_ = shell;
        control.reset();
        ASSERT_TRUE(signin::vault_delete(signin::vault_names()));
        std::error_code ignored;
        fs::remove_all(store.dir, ignored);
    }

    PlatformControl control;
    signin::SigninStore store = signin::make_store(signin::signin_dir());
    // Built from store.dir, so store must stay declared above it.
    fs::path lock = store.dir / "device.lock";
    std::string shell_;

    void store_record() {
        auto record = signin::new_record("user-1", "abcdefghijklmnop-signout-cli");
        ASSERT_TRUE(record);
        ASSERT_TRUE(signin::vault_write(store.names, signin::record_json(*record)));
    }

    // True only when the store answered and held no record; a failed read counts as not gone.
    bool record_gone() {
        auto loaded = signin::load_record(store);
        return loaded && !*loaded;
    }

    WorkerProcess sign_out(const std::vector<std::string>& env = {}) {
        return WorkerProcess(shell_, {"--talvo-signout"}, env);
    }

    // Until the shell's revocation request has reached the platform.
    void wait_for_logout() {
        // The wait is bounded, so a shell that never sends the request fails the test instead of
        // hanging it.
        const auto give_up = Clock::now() + 15s;
        while (control.requests_to("/api/auth/logout").empty() && Clock::now() < give_up) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_FALSE(control.requests_to("/api/auth/logout").empty());
        // Shows that the lock is held during the request; without this, a later check that the
        // file is gone could pass for a lock never taken.
        ASSERT_TRUE(fs::exists(lock));
    }
};

TEST_F(SignOutCli, StoppedWhileItHoldsTheLockLeavesNoLockFile) {
    store_record();
    // The 6 s delay keeps the request unanswered, and so the lock held, when the signal arrives.
    control.fault("/api/auth/logout", {{"status", 200}, {"json", nlohmann::json::object()}, {"delay", 6}});
    WorkerProcess cli = sign_out();
    ASSERT_TRUE(cli.started());
    wait_for_logout();
    ASSERT_EQ(::kill(cli.pid(), SIGTERM), 0);
    // The negative value means the process died of SIGTERM itself; a handler that cleaned up and
    // then called exit would give another status.
    EXPECT_EQ(cli.wait(), -SIGTERM);
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(SignOutCli, LockFileThatVanishedIsTakenAgainAndTheSignOutFinishes) {
    store_record();
    control.fault("/api/auth/logout", {{"status", 200}, {"json", nlohmann::json::object()}, {"delay", 1.5}});
    WorkerProcess cli = sign_out();
    ASSERT_TRUE(cli.started());
    wait_for_logout();
    ASSERT_TRUE(fs::remove(lock));
    auto line = cli.line(15s);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "shared sign-in: signed out (record removed)");
    EXPECT_EQ(cli.wait(), 0);
    EXPECT_TRUE(record_gone());
    EXPECT_GT(signin::signed_out_at(store.dir), 0);
    EXPECT_FALSE(fs::exists(lock));
}

// Where flock() of the sign-in directory always fails, a lock file a minute
// old is cleared and the sign-out goes through instead of answering busy.
TEST_F(SignOutCli, WithoutDirectoryFlockAStaleLockIsClearedAndTheSignOutSucceeds) {
    store_record();
    fs::create_directories(store.dir);
    // The file is written first and aged second, because writing sets its time to now.
    write_file(lock, "99999\n");
    ASSERT_TRUE(set_mtime_offset(lock, -60));
    // The preload goes into the child's environment only, so this test process keeps its working
    // flock.
    WorkerProcess cli = sign_out({std::string("LD_PRELOAD=") + SIGNIN_FLOCK_FAILS});
    auto line = cli.line(20s);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "shared sign-in: signed out (record removed)");
    EXPECT_EQ(cli.wait(), 0);
    EXPECT_TRUE(record_gone());
    EXPECT_FALSE(fs::exists(lock));
}

}  // namespace
