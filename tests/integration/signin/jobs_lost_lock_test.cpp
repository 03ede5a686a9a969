// The shell's sign-in jobs when another application takes the lock over in
// the middle of a job: the real secret store and the fake platform, a reply
// slow enough to replace "device.lock" while the job waits for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <signin/vault.hpp>

#include "../../unit/signin/file_helpers.hpp"
#include "platform_control.hpp"
#include "signin/jobs.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class JobsLostLock : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PlatformControl::in_keyring_sandbox()) {
            GTEST_SKIP() << "needs the e2e sandbox with its keyring and fake platform (sandbox.py --keyring)";
        }
        control.reset();
        ASSERT_TRUE(signin::vault_delete(signin::vault_names()));
        const char* tmp = std::getenv("TMPDIR");
        dir = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "signin-jobs-lost-lock";
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    PlatformControl control;
    fs::path dir;
};

TEST_F(JobsLostLock, JobThatLostTheLockStoresNothing) {
    const nlohmann::json session = {{"user", {{"id", "user-1"}}},
                                    {"token", "acc-0123456789abcdef"},
                                    {"refreshToken", "rt-0123456789abcdef0123456789abcdef"}};
    struct Case {
        const char* name;
        shell::JobResult (*job)(fs::path, std::string);
        std::string input;
        // The slow call during which the lock is taken over, and the call
        // that must not follow it (empty: the write was the next step).
        std::string slow_path;
        nlohmann::json slow_reply;
        std::string not_sent;
    };
    const Case cases[] = {
        {"mint",
         shell::mint_job,
         "acc-page-0123456789",
         "/api/sso/ticket",
         {{"ticket", "tk-0123456789abcdef0123"}},
         "/api/sso/client-session"},
        {"adopt", shell::adopt_job, "tk-page-0123456789abcdef", "/api/sso/client-session", session, ""},
    };
    for (const Case& c : cases) {
        control.reset();
        control.fault(c.slow_path, {{"status", 200}, {"json", c.slow_reply}, {"delay", 1.5}});
        auto running = std::async(std::launch::async, [&] { return c.job(dir, c.input); });
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        while (control.requests_to(c.slow_path).empty() && Clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const fs::path lock = dir / "device.lock";
        EXPECT_TRUE(fs::remove(lock)) << c.name;
        std::ofstream(lock) << "4242\n";

        const shell::JobResult outcome = running.get();
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.error().code(), "busy") << c.name;
        if (!c.not_sent.empty()) EXPECT_TRUE(control.requests_to(c.not_sent).empty()) << c.name;
        auto stored = signin::vault_read(signin::vault_names());
        ASSERT_TRUE(stored) << c.name;
        EXPECT_FALSE(stored->has_value()) << c.name;
        // The new holder's file is left to it.
        EXPECT_EQ(read_file(lock), "4242\n") << c.name;
        fs::remove(lock);
    }
}

}  // namespace
