// Starts the lock worker as a real process and reads its report lines.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

// Reads the monotonic clock, so setting the system time cannot move a deadline. Parts of a
// millisecond are dropped: 2 s and 1,999,999 ns give 2001.
inline long long mono_ms() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Owns the child's pid and the read end of a pipe on its standard output. status_ stays empty
// until the child is reaped; from then on the pid may belong to another process, so signals are
// sent only while it is empty.
class WorkerProcess {
public:
#ifdef SIGNIN_LOCK_WORKER
    // `extra_env` entries ("NAME=value") are added to this process's environment
    // or replace its variables of the same name.
    explicit WorkerProcess(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {})
        : WorkerProcess(SIGNIN_LOCK_WORKER, args, extra_env) {}
#endif

    // Any program, started the same way.
    WorkerProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env) {
        int fds[2];
        // O_CLOEXEC keeps the original pipe ends out of the child, while the copy that dup2 puts
        // on descriptor 1 survives exec. On failure pid_ and out_ stay -1, so started() is false.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<std::string> argv_text{program};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // These pointers lead into argv_text, which must not grow or go away before the spawn.
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text = extra_env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            // Keeps the '=' so that an extra "PATH=x" replaces PATH but leaves PATH_INFO alone.
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& extra : extra_env) replaced = replaced || extra.starts_with(name);
            if (!replaced) env_text.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent's copy of the write end had to be closed first, or read() would not report
        // end of file after the child exits.
        out_ = fds[0];
    }
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;
    WorkerProcess(WorkerProcess&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)),
          out_(std::exchange(other.out_, -1)),
          buffer_(std::move(other.buffer_)),
          status_(other.status_) {}
    ~WorkerProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) ::close(out_);
    }

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // The next line the worker wrote, or nothing when none came in time.
    std::optional<std::string> line(std::chrono::milliseconds timeout) {
        // One deadline for the whole call, so output arriving in small pieces does not extend the
        // wait.
        const long long deadline = mono_ms() + timeout.count();
        while (true) {
            // One read may bring several lines: "a\nb\n" returns "a" now and leaves "b\n" for the
            // next call, which then needs no poll.
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string text = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return text;
            }
            const long long left = deadline - mono_ms();
            if (left <= 0 || out_ < 0) return std::nullopt;
            struct pollfd p {
                out_, POLLIN, 0
            };
            // A timeout and an interrupted poll both go round again, where the deadline decides.
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[512];
            ssize_t n = ::read(out_, chunk, sizeof chunk);
            // At end of file, text without a final newline stays in buffer_ and is not returned.
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // The exit status, or -signal when it was killed.
    int wait() {
        if (status_) return *status_;
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0) {
            if (errno != EINTR) return -1000;
        }
        // Exit code 3 gives 3, death by SIGKILL gives -9. Storing it matters because a child can
        // be reaped only once.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        return *status_;
    }

    // The exit status if it has ended.
    std::optional<int> poll_exit() {
        if (status_) return status_;
        int raw = 0;
        // waitpid gives 0 while the child still runs, so status_ stays empty and a later call can
        // ask again.
        if (::waitpid(pid_, &raw, WNOHANG) != pid_) return std::nullopt;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        return status_;
    }

    void kill_now() {
        if (!status_) ::kill(pid_, SIGKILL);
        wait();
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};
