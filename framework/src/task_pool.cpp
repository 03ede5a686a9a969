// The asynchronous run time's two pools: a fixed set of task workers and an
// on-demand set of threads for blocking jobs. Both start lazily; their
// threads are detached and hold the pool state alive themselves, so the
// process may end at any time without joining them.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <loom/task.hpp>

#include "fatal.hpp"

namespace loom::detail {

namespace {

constexpr int kTaskWorkers = 4;
constexpr int kMaxBlockingThreads = 64;
constexpr auto kBlockingIdleExit = std::chrono::seconds(10);

struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> jobs;
};

void run_job(std::function<void()>& job) {
    // A job that lets an exception out has nobody to report it to; the
    // awaiters catch their jobs' exceptions, so this is a fault in the caller.
    job();
    job = nullptr;
}

template <class Body>
void start_thread(Body&& body) {
    try {
        std::thread(std::forward<Body>(body)).detach();
    } catch (const std::system_error&) {
        fatal("failed to spawn thread");
    }
}

class TaskPool {
public:
    static TaskPool& instance() {
        // The workers share ownership, so the pool outlives static destruction.
        static std::shared_ptr<TaskPool> pool = [] {
            auto p = std::make_shared<TaskPool>();
            for (int i = 0; i < kTaskWorkers; ++i) {
                start_thread([p] { p->work(); });
            }
            return p;
        }();
        return *pool;
    }

    void post(std::function<void()> fn) {
        {
            std::lock_guard lock(queue_.mutex);
            queue_.jobs.push_back(std::move(fn));
        }
        queue_.ready.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(queue_.mutex);
                queue_.ready.wait(lock, [&] { return !queue_.jobs.empty(); });
                job = std::move(queue_.jobs.front());
                queue_.jobs.pop_front();
            }
            run_job(job);
        }
    }

    Queue queue_;
};

class BlockingPool : public std::enable_shared_from_this<BlockingPool> {
public:
    static BlockingPool& instance() {
        static std::shared_ptr<BlockingPool> pool = std::make_shared<BlockingPool>();
        return *pool;
    }

    void post(std::function<void()> fn) {
        bool spawn = false;
        {
            std::lock_guard lock(queue_.mutex);
            queue_.jobs.push_back(std::move(fn));
            // Every queued job needs a waiting thread of its own; when there
            // are too few, start one (up to the limit; beyond it, jobs wait
            // for a busy thread to come free).
            if (idle_ < queue_.jobs.size() && threads_ < kMaxBlockingThreads) {
                ++threads_;
                spawn = true;
            }
        }
        if (spawn) {
            start_thread([self = shared_from_this()] { self->work(); });
        } else {
            queue_.ready.notify_one();
        }
    }

private:
    void work() {
        std::unique_lock lock(queue_.mutex);
        for (;;) {
            ++idle_;
            bool got = queue_.ready.wait_for(lock, kBlockingIdleExit, [&] { return !queue_.jobs.empty(); });
            --idle_;
            if (!got) {
                --threads_;
                return;
            }
            auto job = std::move(queue_.jobs.front());
            queue_.jobs.pop_front();
            lock.unlock();
            run_job(job);
            lock.lock();
        }
    }

    Queue queue_;
    std::size_t idle_ = 0;
    int threads_ = 0;
};

}  // namespace

void post_to_task_pool(std::function<void()> fn) { TaskPool::instance().post(std::move(fn)); }

void post_to_blocking_pool(std::function<void()> fn) { BlockingPool::instance().post(std::move(fn)); }

}  // namespace loom::detail
