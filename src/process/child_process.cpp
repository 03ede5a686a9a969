#include "process/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <glib.h>

#include <support/errno_text.hpp>

extern char** environ;

namespace shell {
namespace {

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        attr_ok_ = posix_spawnattr_init(&attr_) == 0;
        actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (attr_ok_) posix_spawnattr_destroy(&attr_);
        if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0, or the errno of the first step that failed.
    int prepare(StdioSetup stdio) {
        if (!attr_ok_ || !actions_ok_) return ENOMEM;
        // A child starts from a clean signal state whatever thread starts it:
        // task workers may block signals, and an ignored SIGPIPE would be
        // inherited through exec.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        if (int e = posix_spawnattr_setsigmask(&attr_, &none)) return e;
        if (int e = posix_spawnattr_setsigdefault(&attr_, &defaults)) return e;
        if (int e = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) return e;
        if (int e = null_stream(STDIN_FILENO, stdio.in, O_RDONLY)) return e;
        if (int e = null_stream(STDOUT_FILENO, stdio.out, O_WRONLY)) return e;
        if (int e = null_stream(STDERR_FILENO, stdio.err, O_WRONLY)) return e;
        // Only the three standard streams go through exec. Libraries this
        // process links keep descriptors of their own open without
        // close-on-exec, and another thread may open one while this child
        // starts; closing in the child covers both.
        if (int e = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) return e;
        return 0;
    }

    // 0 and the child's pid, or the errno of the failed start (the exec's
    // own error included: glibc reports it from the child).
    int spawn(const std::vector<std::string>& argv, pid_t& pid) {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        return posix_spawnp(&pid, args[0], &actions_, &attr_, args.data(), environ);
    }

private:
    int null_stream(int fd, Stdio how, int flags) {
        if (how != Stdio::Null) return 0;
        return posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0);
    }

    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool attr_ok_ = false;
    bool actions_ok_ = false;
};

support::Expected<pid_t, std::string> start(const std::vector<std::string>& argv, StdioSetup stdio) {
    if (argv.empty() || argv[0].empty()) return support::Unexpected(support::errno_text(ENOENT));
    SpawnSetup setup;
    if (int e = setup.prepare(stdio)) return support::Unexpected(support::errno_text(e));
    pid_t pid = -1;
    if (int e = setup.spawn(argv, pid)) return support::Unexpected(support::errno_text(e));
    return pid;
}

void on_child_exit(GPid pid, gint /*status*/, gpointer /*data*/) { g_spawn_close_pid(pid); }

// The watch reaps the child from the default main context's loop. Adding it
// is thread-safe, and it also catches a child that has already ended.
void reap_later(pid_t pid) { g_child_watch_add(pid, on_child_exit, nullptr); }

}  // namespace

support::Expected<std::optional<int>, std::string> run_and_wait(const std::vector<std::string>& argv, StdioSetup stdio,
                                                                std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    auto pid = start(argv, stdio);
    if (!pid) return support::Unexpected(pid.error());
    // Polled rather than blocked on: SIGCHLD belongs to GLib, and the waits
    // are short. The pause grows so that a quick program is seen at once and
    // a slow one costs few wake-ups.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = 200us;
    for (;;) {
        int status = 0;
        pid_t got = waitpid(*pid, &status, WNOHANG);
        if (got == *pid) return std::optional<int>(status);
        if (got == -1 && errno != EINTR) return support::Unexpected(support::errno_text(errno));
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, 20ms);
    }
    reap_later(*pid);
    return std::optional<int>();
}

support::Status<std::string> spawn_detached(const std::vector<std::string>& argv, StdioSetup stdio) {
    auto pid = start(argv, stdio);
    if (!pid) return support::Unexpected(pid.error());
    reap_later(*pid);
    return support::Unit{};
}

support::Expected<std::filesystem::path, std::string> own_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return support::Unexpected(ec.message());
    return path;
}

}  // namespace shell
