// The sign-in jobs on the paths that need neither the secret store nor the
// platform: the failure codes, the one log line, the lock file left behind
// (none), and a job that throws reaching its task as "worker".
#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <loom/task.hpp>

#include "../../common/temp_dir.hpp"
#include "signin/jobs.hpp"
#include "test_signin_capture.hpp"

namespace shell {
namespace {

using signin::NetFailure;
using signin::SigninError;

TEST(SigninJobs, NetFailureCodes) {
    struct Row {
        NetFailure failure;
        SigninError::Kind kind;
        const char* code;
    };
    const Row rows[] = {
        {NetFailure::Refused, SigninError::Kind::Refused, "refused"},
        {NetFailure::Unavailable, SigninError::Kind::Other, "unavailable"},
        {NetFailure::BadReply, SigninError::Kind::Other, "bad-reply"},
    };
    for (const auto& row : rows) {
        const SigninError error = net_failure_error(row.failure);
        EXPECT_EQ(error.kind, row.kind) << row.code;
        EXPECT_EQ(error.code(), row.code);
    }
}

// A blank token or ticket ends the job before the lock: the sign-in
// directory is not even created.
TEST(SigninJobs, BlankInputFailsWithoutTakingTheLock) {
    struct Row {
        const char* name;
        JobResult (*job)(std::filesystem::path, std::string);
        std::string input;
        const char* log_line;
    };
    const Row rows[] = {
        {"mint, spaces", mint_job, "   ", "[talvo-signin] mint: bad-token\n"},
        {"mint, tabs and line ends", mint_job, "\t\r\n \n", "[talvo-signin] mint: bad-token\n"},
        {"mint, empty", mint_job, "", "[talvo-signin] mint: bad-token\n"},
        {"mint, no-break space", mint_job, "\u00A0\u2003", "[talvo-signin] mint: bad-token\n"},
        {"adopt, spaces", adopt_job, "  ", "[talvo-signin] adopt: bad-ticket\n"},
        {"adopt, empty", adopt_job, "", "[talvo-signin] adopt: bad-ticket\n"},
    };
    for (const auto& row : rows) {
        test_support::TempDir scratch{"talvo-signin-test"};
        const auto dir = scratch.path() / "signin";
        testing::StderrCapture capture;
        JobResult outcome = row.job(dir, row.input);
        EXPECT_EQ(capture.finish(), row.log_line) << row.name;
        ASSERT_FALSE(outcome) << row.name;
        EXPECT_EQ(outcome.error().kind, SigninError::Kind::Other) << row.name;
        EXPECT_FALSE(std::filesystem::exists(dir)) << row.name;
    }
}

// A trailing line feed is not blank, so the token goes out as given; the
// header check refuses it before anything is sent, and the lock taken for
// the request is gone when the job has logged.
TEST(SigninJobs, TokenWithLineFeedIsUnavailableAndReleasesTheLock) {
    test_support::TempDir scratch{"talvo-signin-test"};
    testing::StderrCapture capture;
    JobResult outcome = mint_job(scratch.path(), "abc\n");
    EXPECT_EQ(capture.finish(), "[talvo-signin] mint: unavailable\n");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code(), "unavailable");
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "device.lock"));
}

template <class Awaitable>
JobResult await_on_task_pool(Awaitable make) {
    std::promise<JobResult> result;
    auto future = result.get_future();
    loom::spawn([](std::promise<JobResult>& out, Awaitable make) -> loom::Task { out.set_value(co_await make()); }(
                                                                     result, std::move(make)));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return future.get();
}

TEST(SigninJobs, JobThatThrowsIsWorker) {
    JobResult outcome =
        await_on_task_pool([] { return JobAwaiter([]() -> JobResult { throw std::runtime_error("job died"); }); });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code(), "worker");
}

TEST(SigninJobs, JobResultReachesTheTask) {
    JobResult outcome = await_on_task_pool([] { return JobAwaiter([]() -> JobResult { return true; }); });
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome);
    JobResult failed = await_on_task_pool(
        [] { return JobAwaiter([]() -> JobResult { return support::Unexpected(SigninError::busy()); }); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), "busy");
}

}  // namespace
}  // namespace shell
