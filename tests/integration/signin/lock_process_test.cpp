// The lock file between real processes: takers, holders, a sibling that only
// knows the plain 20-second rule, and holders killed while they hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "../../common/temp_dir.hpp"
#include "../../unit/signin/file_helpers.hpp"
#include "worker_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

long long number_after(const std::string& line, const std::string& key) {
    auto w = words(line);
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] == key) return std::stoll(w[i + 1]);
    }
    return -1;
}

class LockProcesses : public ::testing::Test {
protected:
    test_support::TempDir temp{"signin-test"};
    fs::path dir = temp.path() / "talvo-signin-test";
    fs::path file = dir / "device.lock";

    void plant(const std::string& content, double mtime_offset) {
        fs::create_directories(dir);
        write_file(file, content);
        ASSERT_TRUE(set_mtime_offset(file, mtime_offset));
    }
};

TEST_F(LockProcesses, StaleFileIsTakenAtOnce) {
    plant("99999\n", -21);
    WorkerProcess taker({"take", dir, "3000"});
    auto line = taker.line(5s);
    ASSERT_TRUE(line);
    EXPECT_EQ(words(*line)[0], "taken") << *line;
    const long long elapsed = std::stoll(words(*line)[1]);
    std::printf("stale file taken after %lld ms\n", elapsed);
    EXPECT_LT(elapsed, 40) << "no poll period may pass";
    EXPECT_EQ(taker.wait(), 0);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(LockProcesses, FileTurnsStaleJustAfterTwentySeconds) {
    plant("99999\n", -19.5);
    const long long planted_at = mono_ms();
    WorkerProcess taker({"take", dir, "3000"});
    auto line = taker.line(5s);
    ASSERT_TRUE(line);
    ASSERT_EQ(words(*line)[0], "taken") << *line;
    // Stale from half a second after planting; taken at the next poll.
    const long long after = std::stoll(words(*line)[2]) - planted_at;
    std::printf("a file 19.5 s old taken %lld ms later\n", after);
    EXPECT_GE(after, 495);
    EXPECT_LE(after, 500 + 40 + 60);
}

TEST_F(LockProcesses, FreshHolderGivesBusyAfterTheWait) {
    WorkerProcess holder({"hold", dir, "6000"});
    auto held = holder.line(5s);
    ASSERT_TRUE(held && held->starts_with("held"));
    const std::string before = read_file(file);
    WorkerProcess taker({"take", dir, "3000"});
    auto line = taker.line(6s);
    ASSERT_TRUE(line);
    ASSERT_EQ(words(*line)[0], "busy") << *line;
    const long long elapsed = std::stoll(words(*line)[1]);
    std::printf("busy after %lld ms\n", elapsed);
    EXPECT_GE(elapsed, 3000);
    // One more poll at most, and a little room for a loaded machine.
    EXPECT_LE(elapsed, 3000 + 40 + 60);
    EXPECT_EQ(read_file(file), before);
}

TEST_F(LockProcesses, FutureTimeIsFresh) {
    plant("99999\n", 60);
    WorkerProcess taker({"take", dir, "3000"});
    auto line = taker.line(6s);
    ASSERT_TRUE(line);
    ASSERT_EQ(words(*line)[0], "busy") << *line;
    const long long elapsed = std::stoll(words(*line)[1]);
    std::printf("future-dated file: busy after %lld ms\n", elapsed);
    EXPECT_GE(elapsed, 3000);
    EXPECT_LE(elapsed, 3000 + 40 + 60);
    EXPECT_EQ(read_file(file), "99999\n");
}

TEST_F(LockProcesses, ReleasedWhileWaitingIsTakenWithinOnePoll) {
    WorkerProcess holder({"hold", dir, "1000"});
    auto held = holder.line(5s);
    ASSERT_TRUE(held && held->starts_with("held"));
    WorkerProcess taker({"take", dir, "3000"});
    auto released = holder.line(5s);
    auto taken = taker.line(5s);
    ASSERT_TRUE(released && taken);
    ASSERT_EQ(words(*taken)[0], "taken") << *taken;
    const long long gap = std::stoll(words(*taken)[2]) - number_after(*released, "released");
    std::printf("taken %lld ms after the release\n", gap);
    EXPECT_GE(gap, 0);
    EXPECT_LE(gap, 40 + 25);
}

// Sixteen takers that find the same stale file at the same moment: exactly
// one may come out holding the lock.
TEST_F(LockProcesses, OneStaleFileHasOneWinner) {
    constexpr int kTakers = 16;
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        plant("99999\n", -30);
        const long long start_at = mono_ms() + 150;
        std::vector<WorkerProcess> takers;
        for (int i = 0; i < kTakers; ++i) {
            takers.emplace_back(std::vector<std::string>{"grab", dir, "0", "300", std::to_string(start_at)});
        }
        int taken = 0, busy = 0;
        for (auto& t : takers) {
            auto line = t.line(5s);
            ASSERT_TRUE(line);
            if (line->starts_with("taken")) ++taken;
            if (line->starts_with("busy")) ++busy;
        }
        for (auto& t : takers) t.wait();
        EXPECT_EQ(taken, 1) << "round " << round;
        EXPECT_EQ(busy, kTakers - 1) << "round " << round;
        EXPECT_FALSE(fs::exists(file));
    }
}

// A holder whose hold spans two slow calls of 15 s refreshes the file before
// each, so a sibling that follows only the plain rule never takes over.
TEST_F(LockProcesses, LongHoldIsNotTakenOverByAPlainSibling) {
    WorkerProcess holder({"hold-calls", dir, "15000", "2"});
    auto held = holder.line(5s);
    ASSERT_TRUE(held && held->starts_with("held"));
    WorkerProcess sibling({"literal", dir, "3000", "45000"});
    auto released = holder.line(40s);
    auto taken = sibling.line(50s);
    ASSERT_TRUE(released && taken);
    EXPECT_EQ(number_after(*released, "owner-at-release"), holder.pid()) << *released;
    EXPECT_EQ(number_after(*released, "still-ours"), 1) << *released;
    ASSERT_TRUE(taken->starts_with("taken")) << *taken;
    const long long hold_ms = number_after(*released, "released") - number_after(*held, "held");
    std::printf("held %lld ms; the sibling took it %lld ms after the release\n", hold_ms,
                number_after(*taken, "taken") - number_after(*released, "released"));
    EXPECT_GE(hold_ms, 30000);
    EXPECT_GE(number_after(*taken, "taken"), number_after(*released, "released"));
}

// The same hold without refreshing loses the lock after 20 s; the old holder
// then leaves the new holder's file alone.
TEST_F(LockProcesses, UnrefreshedLongHoldIsTakenOverAndNotDeleted) {
    WorkerProcess holder({"hold-calls", dir, "11000", "2", "--no-refresh"});
    auto held = holder.line(5s);
    ASSERT_TRUE(held && held->starts_with("held"));
    WorkerProcess other({"grab", dir, "25000", "5000", "0"});
    auto taken = other.line(30s);
    auto released = holder.line(30s);
    ASSERT_TRUE(taken && released);
    ASSERT_TRUE(taken->starts_with("taken")) << *taken;
    const long long after_ms = number_after(*taken, "taken") - number_after(*held, "held");
    std::printf("taken over %lld ms into the hold\n", after_ms);
    // The file's time is set just before the holder reports "held", and both
    // stamps are whole milliseconds, so the take can read a hair under 20 s.
    EXPECT_GE(after_ms, 19900);
    EXPECT_LT(number_after(*taken, "taken"), number_after(*released, "released"));
    EXPECT_EQ(number_after(*released, "owner-at-release"), other.pid());
    EXPECT_EQ(number_after(*released, "still-there"), 1);
    // The old holder learns that it lost the lock.
    EXPECT_EQ(number_after(*released, "still-ours"), 0);
    auto other_released = other.line(10s);
    ASSERT_TRUE(other_released);
    EXPECT_FALSE(fs::exists(file));
}

// Where the file system offers no flock() on the sign-in directory, the
// plain rule still holds: a stale file is cleared, release deletes the file,
// a holder keeps its lock, and a fresh file of another holder is waited for.
TEST_F(LockProcesses, WithoutDirectoryFlockThePlainRuleHolds) {
    for (const int err : {ENOLCK, EINVAL, EOPNOTSUPP, EBADF}) {
        SCOPED_TRACE("flock fails with errno " + std::to_string(err));
        const std::vector<std::string> env{std::string("LD_PRELOAD=") + SIGNIN_FLOCK_FAILS,
                                           "FLOCK_FAILS_ERRNO=" + std::to_string(err)};
        plant("99999\n", -60);
        WorkerProcess taker({"take", dir, "3000"}, env);
        auto taken = taker.line(5s);
        ASSERT_TRUE(taken);
        ASSERT_EQ(words(*taken)[0], "taken") << *taken;
        EXPECT_LT(std::stoll(words(*taken)[1]), 100) << *taken;
        EXPECT_EQ(taker.wait(), 0);
        EXPECT_FALSE(fs::exists(file)) << "the released file stays";

        WorkerProcess holder({"hold-calls", dir, "50", "2"}, env);
        auto released = holder.line(5s);
        ASSERT_TRUE(released);
        ASSERT_TRUE(released->starts_with("held")) << *released;
        released = holder.line(5s);
        ASSERT_TRUE(released);
        EXPECT_EQ(number_after(*released, "still-ours"), 1) << *released;
        EXPECT_EQ(number_after(*released, "still-there"), 0) << *released;
        EXPECT_EQ(holder.wait(), 0);

        plant("4242\n", -1);
        WorkerProcess waiter({"take", dir, "300"}, env);
        auto busy = waiter.line(5s);
        ASSERT_TRUE(busy);
        EXPECT_EQ(words(*busy)[0], "busy") << *busy;
        EXPECT_EQ(read_file(file), "4242\n");
        fs::remove(file);
    }
}

// A holder stopped by a signal removes its own lock file and ends as that
// signal ends a process; a file that another holder put in its place stays.
TEST_F(LockProcesses, HolderStoppedBySignalRemovesOnlyItsOwnFile) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool replaced : {false, true}) {
            SCOPED_TRACE(std::string(::strsignal(sig)) + (replaced ? ", file replaced" : ""));
            WorkerProcess holder({"stoppable", dir});
            auto held = holder.line(5s);
            ASSERT_TRUE(held && held->starts_with("held"));
            if (replaced) {
                ASSERT_TRUE(fs::remove(file));
                write_file(file, "4242\n");
            }
            ASSERT_EQ(::kill(holder.pid(), sig), 0);
            EXPECT_EQ(holder.wait(), -sig);
            EXPECT_EQ(fs::exists(file), replaced);
            if (replaced) EXPECT_EQ(read_file(file), "4242\n");
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
}

// A hang-up that the process ignores (as under nohup) stays ignored.
TEST_F(LockProcesses, IgnoredHangUpStaysIgnored) {
    WorkerProcess holder({"stoppable", dir, "--ignore-hup"});
    auto held = holder.line(5s);
    ASSERT_TRUE(held && held->starts_with("held"));
    ASSERT_EQ(::kill(holder.pid(), SIGHUP), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(holder.poll_exit());
    EXPECT_TRUE(fs::exists(file));
    ASSERT_EQ(::kill(holder.pid(), SIGTERM), 0);
    EXPECT_EQ(holder.wait(), -SIGTERM);
    EXPECT_FALSE(fs::exists(file));
}

// Many processes take and release thousands of times while stale files are
// planted and holders are killed; each holder proves it is alone by claiming
// a file exclusively and bumping a shared counter with a pause in between.
class LockStress : public LockProcesses {
protected:
    fs::path proof = temp.path() / "proof";

    static std::string content_of(int fd) {
        std::string text;
        char buffer[64];
        ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
        return text;
    }

    static void back_date(int fd) {
        struct timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 30;
        times[1] = times[0];
        ::futimens(fd, times);
    }

    // After killing `pid`: clear what it left inside the lock, and make its
    // lock file stale at once instead of waiting 20 s for it.
    void recover_after_kill(pid_t pid) {
        const std::string mine = std::to_string(pid) + "\n";
        int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        std::string content = content_of(fd);
        if (content.empty()) {
            // Killed between creating the file and writing its pid? A live
            // holder writes it within microseconds.
            std::this_thread::sleep_for(100ms);
            struct stat by_fd {
            }, by_name{};
            content = content_of(fd);
            if (content.empty() && ::fstat(fd, &by_fd) == 0 && ::stat(file.c_str(), &by_name) == 0 &&
                by_fd.st_ino == by_name.st_ino) {
                back_date(fd);
            }
        } else if (content == mine) {
            // It held the lock, so whatever is inside is its own.
            std::error_code ignored;
            fs::remove(proof / "inside", ignored);
            back_date(fd);
        }
        ::close(fd);
    }

    bool plant_stale() {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        (void)!::write(fd, "99999\n", 6);
        back_date(fd);
        ::close(fd);
        return true;
    }

    long long read_number(const fs::path& path) {
        std::ifstream in(path);
        long long value = 0;
        in >> value;
        return value;
    }
};

TEST_F(LockStress, NeverTwoHoldersAtOnce) {
    constexpr int kWorkers = 16;
    constexpr int kCycles = 250;
    fs::create_directories(dir);
    fs::create_directories(proof);
    std::mt19937 rng(20240611);

    std::map<pid_t, WorkerProcess> live;
    std::map<pid_t, int> cycles_of;
    int kills = 0, planted = 0, failures = 0;
    auto spawn = [&](int cycles) {
        WorkerProcess w({"stress", dir, proof, std::to_string(cycles), std::to_string(rng())});
        ASSERT_TRUE(w.started());
        cycles_of[w.pid()] = cycles;
        live.emplace(w.pid(), std::move(w));
    };
    ASSERT_TRUE(plant_stale());
    planted = 1;
    for (int i = 0; i < kWorkers; ++i) spawn(kCycles);

    const long long start = mono_ms();
    while (!live.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 100));
        for (auto it = live.begin(); it != live.end();) {
            if (auto status = it->second.poll_exit()) {
                if (*status != 0) ++failures;
                it = live.erase(it);
            } else {
                ++it;
            }
        }
        if (live.empty()) break;
        const unsigned action = rng() % 3;
        if (action == 0 && kills < 15) {
            auto victim = std::next(live.begin(), static_cast<long>(rng() % live.size()));
            const pid_t pid = victim->first;
            victim->second.kill_now();
            live.erase(victim);
            ++kills;
            recover_after_kill(pid);
            const int done = static_cast<int>(read_number(proof / ("done." + std::to_string(pid))));
            if (cycles_of[pid] - done > 0) spawn(cycles_of[pid] - done);
        } else if (action != 0 && planted < 150) {
            // Planted while takers are waiting, so that several find it stale together.
            for (int tries = 0; tries < 20; ++tries) {
                if (plant_stale()) {
                    ++planted;
                    break;
                }
                std::this_thread::sleep_for(1ms);
            }
        }
        ASSERT_LT(mono_ms() - start, 120'000) << "the stress run did not finish";
    }
    const long long elapsed = mono_ms() - start;

    long long completed = 0;
    for (const auto& entry : fs::directory_iterator(proof)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("done.") && name.find(".tmp.") == std::string::npos)
            completed += read_number(entry.path());
    }
    const long long counter = read_number(proof / "counter");
    std::printf("%lld cycles by %zu processes in %lld ms; %d killed, %d stale files planted; counter %lld\n", completed,
                cycles_of.size(), elapsed, kills, planted, counter);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(completed, static_cast<long long>(kWorkers) * kCycles);
    // A worker killed after its update but before noting it adds at most one.
    EXPECT_GE(counter, completed);
    EXPECT_LE(counter, completed + kills);
    EXPECT_FALSE(fs::exists(proof / "inside"));
    EXPECT_GT(kills, 0);
    EXPECT_GT(planted, 0);
}

}  // namespace
