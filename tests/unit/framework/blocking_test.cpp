// The asynchronous run time: tasks awaiting blocking jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <loom/task.hpp>

namespace loom {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs jobs through blocking() from coroutine tasks and checks the result, the threads used and
// the timing. For the result tests, run() makes a promise and spawns await_job, which awaits the
// job and puts its Outcome into that promise, where run() picks it up. The thread and timing tests
// spawn their own coroutines and signal their end through promises as well. Those promises belong
// to the test, so it has to wait for them before it returns.
template <class T>
using Outcome = support::Expected<T, JoinError>;

// The job is taken by value, so it lives in the coroutine frame after spawn returns. The promise
// is only referenced, so the caller must keep it until the value is set.
template <class T, class Job>
Task await_job(Job job, std::promise<Outcome<T>>& out) {
    out.set_value(co_await blocking(std::move(job)));
}

template <class T, class Job>
Outcome<T> run(Job job) {
    std::promise<Outcome<T>> out;
    auto future = out.get_future();
    spawn(await_job<T>(std::move(job), out));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return an Outcome.
    EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
    return future.get();
}

TEST(Blocking, GivesTheJobsResult) {
    auto job = [] { return std::string("done"); };
    auto r = run<std::string>(job);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, "done");

    // A job that returns void gives a support::Unit, so success can still be told from a
    // JoinError.
    auto nothing = [] {};
    EXPECT_TRUE(run<support::Unit>(nothing).has_value());
}

TEST(Blocking, AJobThatThrowsIsAJoinError) {
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit run<int>.
    auto throws = []() -> int { throw std::runtime_error("lock file vanished"); };
    auto r = run<int>(throws);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "lock file vanished");

    // An int is no std::exception and has no what(), so a fixed message takes its place.
    auto throws_other = []() -> int { throw 42; };
    auto other = run<int>(throws_other);
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().message, "blocking job failed");
}

TEST(Blocking, TheTaskResumesOnAWorkerNotOnTheJobsThread) {
    std::thread::id job_thread;
    std::promise<std::pair<std::thread::id, std::thread::id>> out;
    auto task = [](std::thread::id& job_thread, auto& out) -> Task {
        auto job = [&job_thread] { job_thread = std::this_thread::get_id(); };
        (void)co_await blocking(std::move(job));
        // The job has ended by the time the task resumes, so job_thread is already written when it
        // is read here.
        out.set_value({job_thread, std::this_thread::get_id()});
    };
    spawn(task(job_thread, out));
    auto [job, resumed] = out.get_future().get();
    EXPECT_NE(job, resumed);
    EXPECT_NE(resumed, std::this_thread::get_id());
}

// With four task workers, eight tasks that each await a 400 ms job end in
// about 400 ms; if an awaiting task held its worker they would need 800.
TEST(Blocking, AwaitingTasksDoNotHoldTheirWorkers) {
    constexpr int kTasks = 8;
    std::vector<std::promise<void>> done(kTasks);
    auto task = [](std::promise<void>& finished) -> Task {
        auto job = [] { std::this_thread::sleep_for(400ms); };
        (void)co_await blocking(std::move(job));
        finished.set_value();
    };
    const auto start = Clock::now();
    for (auto& d : done) spawn(task(d));
    for (auto& d : done) ASSERT_EQ(d.get_future().wait_for(5s), std::future_status::ready);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 390ms);
    // Between one round of 400 ms and two rounds of 800 ms, with 300 ms to spare for a slow
    // scheduler.
    EXPECT_LT(elapsed, 700ms) << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
}

// Blocking threads come on demand: thirty jobs that each wait for all the
// others can only finish when thirty threads run them side by side.
TEST(Blocking, BlockingThreadsGrowWithTheJobs) {
    constexpr int kJobs = 30;
    std::mutex mutex;
    std::condition_variable all_in;
    int arrived = 0;
    std::atomic<int> met{0};
    std::vector<std::promise<void>> done(kJobs);
    // The captures live in this lambda object, not in the coroutine frames, so it must outlast the
    // waits below.
    auto task = [&](std::promise<void>& finished) -> Task {
        auto job = [&] {
            std::unique_lock lock(mutex);
            if (++arrived == kJobs) all_in.notify_all();
            // With only ten threads, the first ten jobs would time out here with arrived at 10 and
            // not be counted, leaving met below 30.
            if (all_in.wait_for(lock, 5s, [&] { return arrived == kJobs; })) ++met;
        };
        (void)co_await blocking(std::move(job));
        finished.set_value();
    };
    for (auto& d : done) spawn(task(d));
    // Longer than the 5 s wait inside a job, so jobs that miss each other can still finish and
    // show up in met.
    for (auto& d : done) ASSERT_EQ(d.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(met.load(), kJobs);
}

}  // namespace
}  // namespace loom
