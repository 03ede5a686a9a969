// The shared sign-out end to end: the real secret store, the fake platform,
// the lock file and the marker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "../../unit/signin/file_helpers.hpp"
#include "platform_control.hpp"
#include "signin/dir.hpp"
#include "signin/lock.hpp"
#include "signin/marker.hpp"
#include "signin/record.hpp"
#include "signin/signout.hpp"
#include "signin/store.hpp"
#include "signin/vault.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Tests call sign_out in this process and then look at three places it may change: the requests
// the platform received, the record in the secret store, and the files in the sign-in directory.
// The failure cases check the same places to prove that nothing moved.
class SignOut : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before anything is deleted, so that outside the sandbox the user's own record
        // and directory are left alone.
        if (!PlatformControl::in_keyring_sandbox()) {
            GTEST_SKIP() << "needs the e2e sandbox with its keyring and fake platform (sandbox.py --keyring)";
        }
        control.reset();
        ASSERT_TRUE(signin::vault_delete(signin::vault_names()));
        std::error_code ignored;
        // With an error_code this does not throw, and a directory that is already missing is no
        // error.
        fs::remove_all(signin::signin_dir(), ignored);
    }

    PlatformControl control;
    signin::SigninStore store = signin::make_store(signin::signin_dir());
    // Initialised from store.dir, so it has to follow store.
    fs::path marker = store.dir / "signed-out-at";

    signin::SharedRecord stored_record() {
        auto record = signin::new_record("user-1", "abcdefghijklmnop-signout");
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(record);
        EXPECT_TRUE(signin::vault_write(store.names, signin::record_json(*record)));
        return *record;
    }

    // A store that cannot be read gives false, so an error is not mistaken for a deleted record.
    bool record_gone() {
        auto loaded = signin::load_record(store);
        return loaded && !*loaded;
    }

    // Only the two files of the sign-in directory, and no lock left behind.
    void expect_only_marker() {
        // Comparing the whole listing also catches a stray temporary file, and with one expected
        // name the order of iteration does not matter.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(store.dir)) names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"signed-out-at"});
    }
};

TEST_F(SignOut, WithoutARecordSendsNothingAndStillStamps) {
    // The directory is missing at first, so the stamp below also shows that sign_out creates it.
    ASSERT_FALSE(fs::exists(store.dir));
    const std::int64_t before = signin::now_ms();
    auto result = signin::sign_out(store);
    ASSERT_TRUE(result) << result.error().code();
    // Success carries a bool: true when a record was removed, false when there was none to remove.
    EXPECT_FALSE(*result);
    EXPECT_EQ(control.requests().size(), 0u);
    const std::int64_t stamp = signin::signed_out_at(store.dir);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, signin::now_ms());
    EXPECT_EQ(read_file(marker), std::to_string(stamp) + "\n");
    expect_only_marker();
}

TEST_F(SignOut, WithARecordRevokesDeletesAndStamps) {
    const auto record = stored_record();
    auto result = signin::sign_out(store);
    ASSERT_TRUE(result) << result.error().code();
    EXPECT_TRUE(*result);
    auto sent = control.requests_to("/api/auth/logout");
    ASSERT_EQ(sent.size(), 1u);
    // Compared as exact text, so key order and spacing count as well as the token.
    EXPECT_EQ(sent[0]["body"], "{\"everywhere\":true,\"refreshToken\":\"" + record.refresh_token + "\"}");
    EXPECT_EQ(control.requests().size(), 1u);
    EXPECT_TRUE(record_gone());
    EXPECT_GT(signin::signed_out_at(store.dir), 0);
    expect_only_marker();
}

TEST_F(SignOut, PlatformUnreachableStillSignsOut) {
    stored_record();
    for (const char* mode : {"drop"}) {
        control.fault("/api/auth/logout", {{"mode", mode}});
        auto result = signin::sign_out(store);
        ASSERT_TRUE(result) << result.error().code();
        EXPECT_TRUE(*result);
        EXPECT_TRUE(record_gone());
        EXPECT_GT(signin::signed_out_at(store.dir), 0);
    }
    // Here the platform answers but refuses. The record is stored anew because the sign-out in the
    // loop removed the first one.
    control.fault("/api/auth/logout", {{"status", 500}});
    stored_record();
    auto refused = signin::sign_out(store);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(*refused);
    EXPECT_TRUE(record_gone());
}

TEST_F(SignOut, RecordThatDoesNotReadIsDeletedWithoutARequest) {
    // Well-formed JSON, but with version 2, which load_record takes for no record.
    ASSERT_TRUE(signin::vault_write(store.names, "{\"v\":2,\"user_id\":\"u\",\"refresh_token\":\"abcdefghijklmnop\"}"));
    auto result = signin::sign_out(store);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(control.requests().size(), 0u);
    // Reads the raw secret, because load_record would report no record even if this text were
    // still there. The outer result says the read worked, the inner optional that no item is left.
    auto secret = signin::vault_read(store.names);
    ASSERT_TRUE(secret);
    EXPECT_FALSE(secret->has_value());
}

TEST_F(SignOut, BusyLockChangesNothing) {
    stored_record();
    fs::create_directories(store.dir);
    // A known old stamp, so that a rewritten marker would show.
    std::ofstream(marker) << "5000\n";
    auto holder = signin::acquire_lock(store.dir, signin::kLockWait);
    ASSERT_TRUE(holder);
    const auto start = Clock::now();
    auto result = signin::sign_out(store);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("sign-out while the lock is held: %s after %.3f s\n",
                result ? "success" : result.error().code().c_str(), took);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), "busy");
    // The sign-out must wait about three seconds for the lock before it gives up; the 0.2 s above
    // that allows for polling and scheduling.
    EXPECT_GE(took, 3.0);
    EXPECT_LT(took, 3.2);
    EXPECT_EQ(read_file(marker), "5000\n");
    auto loaded = signin::load_record(store);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->has_value());
    // No request means the lock comes before the revocation, so a busy answer leaves the token
    // usable.
    EXPECT_EQ(control.requests().size(), 0u);
    signin::release_lock(*holder);
}

// Another application takes the lock over while the revocation is under way
// (the file is replaced by its own). The record may be that application's by
// now: it is not deleted, no stamp is written, and the new file stays.
TEST_F(SignOut, LockLostDuringTheCallDeletesNothing) {
    stored_record();
    control.fault("/api/auth/logout", {{"status", 200}, {"json", nlohmann::json::object()}, {"delay", 1.5}});
    // Runs on its own thread, so this one can touch the lock file during the delayed answer. A
    // future from std::async waits in its destructor, so even when an ASSERT returns early the
    // fixture outlives the thread that uses it.
    auto running = std::async(std::launch::async, [this] { return signin::sign_out(store); });
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (control.requests_to("/api/auth/logout").empty() && Clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const fs::path lock = store.dir / "device.lock";
    ASSERT_TRUE(fs::remove(lock));
    // The temporary stream closes at the end of this statement, so the foreign pid is on disk
    // before the delayed answer arrives.
    std::ofstream(lock) << "4242\n";

    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), "busy");
    auto loaded = signin::load_record(store);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->has_value());
    // SetUp removed the directory, so a marker here could only come from this sign-out.
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(read_file(lock), "4242\n");
}

// The lock file vanishes while the revocation is under way (something cleared
// it, and no one took the lock): the token was asked to be revoked, so the
// sign-out takes the lock again and finishes.
TEST_F(SignOut, LockFileVanishedDuringTheCallIsTakenAgainAndFinished) {
    stored_record();
    control.fault("/api/auth/logout", {{"status", 200}, {"json", nlohmann::json::object()}, {"delay", 1.5}});
    const std::int64_t before = signin::now_ms();
    auto running = std::async(std::launch::async, [this] { return signin::sign_out(store); });
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (control.requests_to("/api/auth/logout").empty() && Clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Only removed, not replaced as in the test above; that difference decides between finishing
    // and answering busy.
    ASSERT_TRUE(fs::remove(store.dir / "device.lock"));

    auto result = running.get();
    ASSERT_TRUE(result) << result.error().code();
    EXPECT_TRUE(*result);
    EXPECT_TRUE(record_gone());
    EXPECT_GE(signin::signed_out_at(store.dir), before);
    // The lock taken again is released like the first.
    expect_only_marker();
}

TEST_F(SignOut, MarkerAnHourAheadIsPassedByOne) {
    fs::create_directories(store.dir);
    // An hour in milliseconds. The clock is behind the marker, so each new stamp is the old one
    // plus one: ahead, then ahead + 1, then ahead + 2.
    const std::int64_t ahead = signin::now_ms() + 3'600'000;
    std::ofstream(marker) << ahead << "\n";
    ASSERT_TRUE(signin::sign_out(store));
    EXPECT_EQ(read_file(marker), std::to_string(ahead + 1) + "\n");
    // Two sign-outs in the same millisecond as far as the stamp can tell.
    ASSERT_TRUE(signin::sign_out(store));
    EXPECT_EQ(signin::signed_out_at(store.dir), ahead + 2);
}

TEST_F(SignOut, BackToBackSignOutsNeverShareAStamp) {
    ASSERT_TRUE(signin::sign_out(store));
    const std::int64_t first = signin::signed_out_at(store.dir);
    ASSERT_TRUE(signin::sign_out(store));
    // Strictly greater, even when both calls fall in the same millisecond and the clock alone
    // would give equal stamps.
    EXPECT_GT(signin::signed_out_at(store.dir), first);
}

}  // namespace
