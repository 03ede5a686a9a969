// The background jobs behind the sign-in page commands. Each runs on the
// framework's blocking pool, builds its own store, holds "device.lock" only
// while it changes the shared record, and writes exactly one log line after
// the lock is released.
#pragma once

#include <coroutine>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <loom/task.hpp>
#include <signin/net.hpp>
#include <signin/signin_error.hpp>
#include <support/expected.hpp>

namespace shell {

// A boolean, or the failure whose code() the page gets.
using JobResult = support::Expected<bool, signin::SigninError>;

// refused -> Refused; unavailable and bad-reply -> Other with that code.
signin::SigninError net_failure_error(signin::NetFailure failure);

// The page's access token -> ticket -> client session -> shared record.
JobResult mint_job(std::filesystem::path dir, std::string access_token);
// The page's one-time ticket -> client session -> shared record.
JobResult adopt_job(std::filesystem::path dir, std::string ticket);
// The shared sign-out; true when a record existed.
JobResult forget_job(std::filesystem::path dir);

// `co_await`s a job on the blocking pool without holding the task's worker.
// A job that cannot be joined (it threw) gives Other "worker".
class JobAwaiter {
public:
    using Job = std::function<JobResult()>;

    explicit JobAwaiter(Job job) { inner_.emplace(std::move(job)); }
    // An outcome known without running any job.
    static JobAwaiter done(JobResult outcome) { return JobAwaiter(std::move(outcome), 0); }

    JobAwaiter(const JobAwaiter&) = delete;
    JobAwaiter& operator=(const JobAwaiter&) = delete;

    bool await_ready() const noexcept { return ready_.has_value(); }
    void await_suspend(std::coroutine_handle<> waiting) { inner_->await_suspend(waiting); }
    JobResult await_resume();

private:
    JobAwaiter(JobResult outcome, int) : ready_(std::move(outcome)) {}

    std::optional<JobResult> ready_;
    std::optional<loom::BlockingAwaiter<Job>> inner_;
};

// Hands `job` to the blocking pool when awaited.
JobAwaiter start_job(JobAwaiter::Job job);

// The forget job behind both forget commands: false at once (no job, no log
// line) when the shared sign-in is switched off; else the directory is
// computed here and forget_job runs on the blocking pool.
JobAwaiter run_forget_job();

}  // namespace shell
