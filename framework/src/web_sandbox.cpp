/*
 * Runs bwrap once on a trivial command to learn whether its namespaces can be set up here. start()
 * checks that both programs can be executed and spawns the child with its standard error on a
 * pipe; verdict() later reads that pipe to its end, reaps the child and turns its exit into a
 * Status. A failure before there is a child is kept in failure_ while pid_ stays -1. The
 * destructor kills and reaps a child that verdict() has not collected.
 */
#include "web_sandbox.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include <glib.h>

namespace loom::detail {
namespace {

// Where the engine (as Debian builds it) runs them; it does not search PATH.
constexpr const char* kBwrap = "/usr/bin/bwrap";
constexpr const char* kDbusProxy = "/usr/bin/xdg-dbus-proxy";

// What a refusal says first of all, in bwrap's own words.
constexpr std::size_t kStderrKept = 1024;

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

SandboxProbe SandboxProbe::start() {
    SandboxProbe probe;
    for (const char* program : {kBwrap, kDbusProxy}) {
        if (access(program, X_OK) != 0) {
            probe.failure_ = std::string("no ") + program + " (" + g_strerror(errno) + ")";
            return probe;
        }
    }
    int err_pipe[2];
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        probe.failure_ = std::string("cannot run ") + kBwrap + ": " + g_strerror(errno);
        return probe;
    }
    // posix_spawn rather than fork: the process may be large already (a
    // sanitizer's shadow memory), and copying its page tables costs more
    // than the trial run itself.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The copy made as descriptor 2 loses the close-on-exec flag, so it survives the exec while
    // the pipe's own two descriptors do not.
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The kinds of namespace and the mounts the engine's web process gets.
    const char* argv[] = {kBwrap,
                          "--die-with-parent",
                          "--unshare-pid",
                          "--unshare-uts",
                          "--unshare-net",
                          "--unshare-ipc",
                          "--ro-bind",
                          "/",
                          "/",
                          "--proc",
                          "/proc",
                          "--dev",
                          "/dev",
                          "true",
                          nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kBwrap, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The write end is closed here too: a copy left in this process would keep the pipe from ever
    // reaching its end, and verdict() would wait out its full second.
    support::UniqueFd read_end(err_pipe[0]);
    ::close(err_pipe[1]);
    // posix_spawn returns the error number instead of setting errno.
    if (spawned != 0) {
        probe.failure_ = std::string("cannot run ") + kBwrap + ": " + g_strerror(spawned);
        return probe;
    }
    probe.pid_ = pid;
    probe.stderr_ = std::move(read_end);
    return probe;
}

// The source is left with pid_ -1, so that its destructor does not kill the child that now belongs
// to the new probe.
SandboxProbe::SandboxProbe(SandboxProbe&& other) noexcept
    : failure_(std::move(other.failure_)), pid_(std::exchange(other.pid_, -1)), stderr_(std::move(other.stderr_)) {}

SandboxProbe::~SandboxProbe() {
    stderr_.reset();
    // The test matters: kill() with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }
}

Status SandboxProbe::verdict() {
    if (pid_ <= 0) return failure_.empty() ? ok() : fail(failure_);

    // Its standard error ends when it has: the sandboxed `true` holds it too,
    // and dies with it.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    std::string err;
    bool ended = false;
    while (!ended) {
        // What is left of the one deadline, so that output arriving in pieces cannot prolong the
        // wait: after 300 ms the next poll gets at most 700.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd pfd{stderr_.get(), POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buf[512];
        const ssize_t n = read(stderr_.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;
        } else if (err.size() < kStderrKept) {
            // Past the limit the loop goes on reading but drops the bytes, so that the child does
            // not block on a full pipe. The size is tested before appending: 1000 bytes kept and
            // 512 more make 1512.
            err.append(buf, static_cast<std::size_t>(n));
        }
    }
    stderr_.reset();

    // Killed first, so that the wait below cannot hang on a child that is stuck.
    if (!ended) kill(pid_, SIGKILL);
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {}
    // Reaped: the system may give the number to another process, which the destructor must not
    // signal.
    pid_ = -1;
    if (!ended) return fail(std::string(kBwrap) + " did not finish within a second");
    if (reaped < 0) return fail(std::string("cannot wait for ") + kBwrap + ": " + g_strerror(errno));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ok();

    std::string why = first_line(err);
    // A silent failure is still explained, as "exit status 1" or "signal 9" for instance.
    if (why.empty()) {
        why = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : "signal " + std::to_string(WTERMSIG(status));
    }
    return fail(std::string(kBwrap) + " cannot set up its namespaces here: " + why);
}

}  // namespace loom::detail
