#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "../../common/temp_dir.hpp"
#include "process/child_process.hpp"

namespace shell {
namespace {

using namespace std::chrono_literals;

using Waited = support::Expected<std::optional<int>, std::string>;

// A waited run with a limit that none of these programs comes near.
Waited run(const std::vector<std::string>& argv, StdioSetup stdio = {}) { return run_and_wait(argv, stdio, 30s); }

int exit_code(const Waited& status) {
    EXPECT_TRUE(status.has_value()) << (status ? "" : status.error());
    if (!status || !*status || !WIFEXITED(**status)) return -1;
    return WEXITSTATUS(**status);
}

// Whether `pid` is gone for good: no longer a child of ours, so nothing is
// left of it to reap. Runs the default main context meanwhile, as the shell's
// event loop would.
bool reaped_within(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// The pid the started program writes to `file`.
pid_t read_pid(const std::filesystem::path& file) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

class ProcessTest : public ::testing::Test {
protected:
    test_support::TempDir temp_{"talvo-process"};
    std::filesystem::path dir_ = temp_.path();
};

TEST_F(ProcessTest, RunAndWaitGivesTheRawStatus) {
    EXPECT_EQ(exit_code(run({"sh", "-c", "exit 3"})), 3);
    EXPECT_EQ(exit_code(run({"true"})), 0);

    auto killed = run({"sh", "-c", "kill -TERM $$"});
    ASSERT_TRUE(killed.has_value() && killed->has_value());
    EXPECT_TRUE(WIFSIGNALED(**killed));
    EXPECT_EQ(WTERMSIG(**killed), SIGTERM);
}

TEST_F(ProcessTest, AWaitedRunIsGivenUpAtItsLimitAndReapedLater) {
    auto pid_file = dir_ / "pid";
    auto started_at = std::chrono::steady_clock::now();
    auto waited = run_and_wait({"sh", "-c", "echo $$ > \"$1\"; exec sleep 15", "sh", pid_file.string()}, {}, 1s);
    auto took = std::chrono::steady_clock::now() - started_at;
    ASSERT_TRUE(waited.has_value()) << waited.error();
    EXPECT_EQ(*waited, std::nullopt);
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 5s);

    pid_t pid = read_pid(pid_file);
    ASSERT_GT(pid, 0);
    // Still running: it was given up on, not stopped.
    EXPECT_FALSE(reaped_within(pid, 100ms));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_TRUE(reaped_within(pid, 5s));
}

TEST_F(ProcessTest, FailedStartsGiveTheSystemErrorText) {
    auto missing = run({"talvo-no-such-program-here"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), std::strerror(ENOENT));

    auto not_executable = dir_ / "plain-file";
    std::ofstream(not_executable) << "#!/bin/sh\n";
    auto refused = run({not_executable.string()});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::strerror(EACCES));

    auto detached = spawn_detached({"talvo-no-such-program-here"}, {});
    ASSERT_FALSE(detached.has_value());
    EXPECT_EQ(detached.error(), std::strerror(ENOENT));

    EXPECT_FALSE(run({}).has_value());
}

TEST_F(ProcessTest, EachStreamGoesToTheNullDeviceOrIsInherited) {
    struct Case {
        StdioSetup stdio;
        const char* in;
        const char* out;
        const char* err;
    };
    // "same" is the stream this test process has on that descriptor.
    const Case cases[] = {
        {{Stdio::Inherit, Stdio::Inherit, Stdio::Inherit}, "same", "same", "same"},
        {{Stdio::Inherit, Stdio::Null, Stdio::Null}, "same", "/dev/null", "/dev/null"},
        {{Stdio::Null, Stdio::Inherit, Stdio::Null}, "/dev/null", "same", "/dev/null"},
        {{Stdio::Null, Stdio::Null, Stdio::Inherit}, "/dev/null", "/dev/null", "same"},
    };
    auto own = [](int fd) { return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(); };
    for (const auto& c : cases) {
        std::string expect[3] = {c.in, c.out, c.err};
        for (int fd = 0; fd < 3; ++fd) {
            if (expect[fd] == "same") expect[fd] = own(fd);
        }
        // $$ is the shell itself, whose descriptors the spawn set up.
        std::string script =
            "[ \"$(readlink /proc/$$/fd/0)\" = \"$1\" ] && [ \"$(readlink /proc/$$/fd/1)\" = \"$2\" ] "
            "&& [ \"$(readlink /proc/$$/fd/2)\" = \"$3\" ]";
        EXPECT_EQ(exit_code(run({"sh", "-c", script, "sh", expect[0], expect[1], expect[2]}, c.stdio)), 0)
            << expect[0] << " " << expect[1] << " " << expect[2];
    }
}

TEST_F(ProcessTest, ChildrenStartWithDefaultSignalStateFromAnyThread) {
    // A worker that blocks signals and a process that ignores SIGPIPE must
    // not pass either on to the programs they start.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    int code = -1;
    std::thread worker([&] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigaddset(&blocked, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        // The started program reads its own state: the mask and the ignored
        // set survive exec, and a shell would change its mask while it forks.
        auto status = run({"awk",
                           "/^SigBlk:/ { blk = $2 } /^SigIgn:/ { ign = $2 } "
                           "END { pipe = substr(ign, length(ign) - 3, 1); "  // the digit holding bit 12, SIGPIPE's
                           "exit !(blk ~ /^0+$/ && index(\"13579bdf\", pipe) == 0) }",
                           "/proc/self/status"});
        code = status && *status && WIFEXITED(**status) ? WEXITSTATUS(**status) : -1;
    });
    worker.join();
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(code, 0);
}

TEST_F(ProcessTest, ChildrenInheritOnlyTheStandardStreams) {
    // Descriptors left open across exec, as libraries leave theirs: a low one
    // and one far above it.
    int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    int high = fcntl(leaked, F_DUPFD, 200);
    ASSERT_GE(high, 200);
    // The program writes the descriptors it started with, less the one
    // that the listing itself opens.
    const char* list =
        "import os, sys\n"
        "fds = []\n"
        "for name in os.listdir('/proc/self/fd'):\n"
        "    try: os.readlink('/proc/self/fd/' + name)\n"
        "    except OSError: continue\n"
        "    fds.append(int(name))\n"
        "open(sys.argv[1], 'w').write(' '.join(map(str, sorted(fds))))\n";
    auto listed = [](const std::filesystem::path& file) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        std::string text;
        while (text.empty() && std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(file);
            std::getline(in, text);
            if (text.empty()) std::this_thread::sleep_for(10ms);
        }
        return text;
    };
    for (StdioSetup stdio : {StdioSetup{}, StdioSetup{Stdio::Null, Stdio::Null, Stdio::Null}}) {
        auto waited = dir_ / "waited";
        EXPECT_EQ(exit_code(run({"python3", "-c", list, waited.string()}, stdio)), 0);
        EXPECT_EQ(listed(waited), "0 1 2");

        auto detached = dir_ / "detached";
        auto started = spawn_detached({"python3", "-c", list, detached.string()}, stdio);
        ASSERT_TRUE(started.has_value()) << started.error();
        EXPECT_EQ(listed(detached), "0 1 2");
        std::filesystem::remove(waited);
        std::filesystem::remove(detached);
    }
    close(high);
    close(leaked);
}

TEST_F(ProcessTest, DetachedChildrenAreNotWaitedForAndAreReaped) {
    auto pid_file = dir_ / "pid";
    auto started_at = std::chrono::steady_clock::now();
    // The child outlives the call: spawn_detached must not wait for it.
    auto started = spawn_detached({"sh", "-c", "echo $$ > \"$1\"; sleep 0.3", "sh", pid_file.string()}, {});
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started_at, 250ms);
    pid_t pid = read_pid(pid_file);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(reaped_within(pid, 5s));
}

TEST_F(ProcessTest, DetachedChildrenStartedOnAWorkerAreReapedByTheMainLoop) {
    auto pid_file = dir_ / "pid";
    support::Status<std::string> started = support::Unexpected(std::string("not run"));
    std::thread worker([&] {
        started = spawn_detached({"sh", "-c", "echo $$ > \"$1\"", "sh", pid_file.string()}, {});
    });
    worker.join();
    ASSERT_TRUE(started.has_value()) << started.error();
    pid_t pid = read_pid(pid_file);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(reaped_within(pid, 5s));
}

TEST_F(ProcessTest, OwnExecutableIsThisTestProgram) {
    auto exe = own_executable();
    ASSERT_TRUE(exe.has_value()) << exe.error();
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(*exe));
    EXPECT_EQ(exe->filename(), "shell_unit_tests");
}

}  // namespace
}  // namespace shell
