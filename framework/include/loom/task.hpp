// The asynchronous run time: coroutine tasks on a small worker pool, and a
// separate pool for blocking jobs that a task awaits without holding its
// worker thread.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <support/expected.hpp>

namespace loom {

// A blocking job that ended by an exception, or was cancelled.
struct JoinError {
    std::string message;
};

namespace detail {
void post_to_task_pool(std::function<void()> fn);
void post_to_blocking_pool(std::function<void()> fn);
}  // namespace detail

// A fire-and-forget task: starts when spawned, destroys itself when done.
class Task {
public:
    struct promise_type {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine to the task pool; the Task object is empty afterwards.
    void start() && {
        auto h = std::exchange(handle_, {});
        detail::post_to_task_pool([h] { h.resume(); });
    }

private:
    explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}
    std::coroutine_handle<promise_type> handle_;
};

// Starts a task on the task pool.
inline void spawn(Task task) { std::move(task).start(); }

// `co_await blocking(job)` runs `job` on the blocking pool and resumes the
// awaiting task on the task pool with its result, or a JoinError when the job
// threw.
//
// Name the job before the co_await when it is a capturing lambda:
//     auto job = [args] { ... };
//     auto result = co_await loom::blocking(std::move(job));
// GCC 12 destroys a capturing lambda written inside the co_await expression
// twice (heap corruption once the captures own memory).
template <class F>
class BlockingAwaiter {
public:
    using R = std::invoke_result_t<F&>;
    using Value = std::conditional_t<std::is_void_v<R>, support::Unit, R>;

    explicit BlockingAwaiter(F job) : job_(std::move(job)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        detail::post_to_blocking_pool([this, h] {
            try {
                if constexpr (std::is_void_v<R>) {
                    job_();
                    result_.emplace(support::Unit{});
                } else {
                    result_.emplace(job_());
                }
            } catch (const std::exception& e) {
                result_.emplace(support::Unexpected(JoinError{e.what()}));
            } catch (...) {
                result_.emplace(support::Unexpected(JoinError{"blocking job failed"}));
            }
            detail::post_to_task_pool([h] { h.resume(); });
        });
    }
    support::Expected<Value, JoinError> await_resume() { return std::move(*result_); }

private:
    F job_;
    std::optional<support::Expected<Value, JoinError>> result_;
};

template <class F>
BlockingAwaiter<std::decay_t<F>> blocking(F&& job) {
    return BlockingAwaiter<std::decay_t<F>>(std::forward<F>(job));
}

}  // namespace loom
