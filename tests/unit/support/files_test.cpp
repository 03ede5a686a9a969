// The descriptor owner, mkdir -p and the write loop, on real files and pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <support/make_dirs.hpp>
#include <support/unique_fd.hpp>
#include <support/write_all.hpp>

#include "../../common/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using test_support::TempDir;

// A descriptor number that names nothing, so closing it fails with EBADF.
int closed_fd() {
    const int fd = ::dup(STDIN_FILENO);
    ::close(fd);
    return fd;
}

TEST(UniqueFd, ClosingKeepsTheErrnoOfTheCallBefore) {
    {
        support::UniqueFd fd(closed_fd());
        errno = EACCES;
    }
    EXPECT_EQ(errno, EACCES) << "destructor";

    support::UniqueFd held(closed_fd());
    errno = ENOSPC;
    held = support::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(errno, ENOSPC) << "move assignment";
    ASSERT_TRUE(held.valid());
    errno = EPERM;
    held.reset();
    EXPECT_EQ(errno, EPERM) << "reset";
    EXPECT_FALSE(held);
}

TEST(UniqueFd, ReleaseGivesTheDescriptorUpOpen) {
    int raw = -1;
    {
        support::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        raw = fd.release();
        EXPECT_FALSE(fd.valid());
    }
    EXPECT_EQ(::fcntl(raw, F_GETFD), FD_CLOEXEC);
    ::close(raw);
}

TEST(MakeDirs, MakesMissingParentsAndTakesExistingOnes) {
    TempDir tmp;
    for (const fs::path& dir : {tmp.path() / "a" / "b" / "c", tmp.path() / "a" / "b" / "c", tmp.path() / "a" / "d/",
                                tmp.path() / "a" / "." / "e", tmp.path(), fs::path("/"), fs::path()}) {
        EXPECT_EQ(support::make_dirs(dir), 0) << dir;
        EXPECT_TRUE(fs::is_directory(dir.empty() ? fs::path(".") : dir)) << dir;
    }
    // A link to a directory stands for the directory.
    fs::create_directory_symlink(tmp.path() / "a", tmp.path() / "link");
    EXPECT_EQ(support::make_dirs(tmp.path() / "link" / "f"), 0);
    EXPECT_TRUE(fs::is_directory(tmp.path() / "a" / "f"));
}

TEST(MakeDirs, AFileInTheWayIsNotADirectory) {
    TempDir tmp;
    { std::ofstream(tmp.path() / "plain") << "x"; }
    fs::create_symlink(tmp.path() / "missing", tmp.path() / "dangling");
    for (const fs::path& dir :
         {tmp.path() / "plain", tmp.path() / "plain" / "deeper" / "still", tmp.path() / "dangling"}) {
        EXPECT_EQ(support::make_dirs(dir), ENOTDIR) << dir;
    }
    std::ifstream in(tmp.path() / "plain");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
    EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

TEST(MakeDirs, GivesTheErrnoOfTheFailure) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempDir tmp;
    fs::create_directory(tmp.path() / "locked");
    fs::permissions(tmp.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(support::make_dirs(tmp.path() / "locked" / "a" / "b"), EACCES);
    fs::permissions(tmp.path() / "locked", fs::perms::owner_all);
}

std::atomic<int> alarms{0};
void count_alarm(int) { alarms.fetch_add(1, std::memory_order_relaxed); }

// A slow reader and a timer signal that cuts the writer's writes short: the
// pipe takes a part at a time, and some writes end with EINTR before any byte.
TEST(WriteAll, GoesOnAfterShortAndInterruptedWrites) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    support::UniqueFd read_end(ends[0]);
    support::UniqueFd write_end(ends[1]);

    struct sigaction action {};
    action.sa_handler = count_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the write returns early
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);

    // The reader starts with SIGALRM blocked, so the timer interrupts the writer.
    sigset_t alarm_only, old_mask;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm_only, &old_mask), 0);
    std::string got;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            got.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr), 0);

    std::string data(8 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
    itimerval every{{0, 300}, {0, 300}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
    const int result = support::write_all(write_end.get(), data);
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    write_end.reset();
    reader.join();

    EXPECT_EQ(result, 0);
    EXPECT_GT(alarms.load(), 0);
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

TEST(WriteAll, GivesTheErrnoOfAFailedWrite) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    support::UniqueFd write_end(ends[1]);
    ::close(ends[0]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    EXPECT_EQ(support::write_all(write_end.get(), "x"), EPIPE);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(support::write_all(closed_fd(), "x"), EBADF);
    EXPECT_EQ(support::write_all(closed_fd(), ""), 0);
}

}  // namespace
