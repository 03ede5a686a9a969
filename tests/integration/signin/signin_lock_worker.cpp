// A separate process that takes the sign-in lock the way the tests tell it to.
//
//   take DIR WAIT_MS                   one take; prints "taken MS" or "busy MS" / "io TEXT"
//   hold DIR HOLD_MS                   takes, prints "held", holds, releases, prints "released T"
//   hold-calls DIR CALL_MS COUNT [--no-refresh]
//                                      takes, then COUNT slow calls, refreshing before each;
//                                      asks whether the lock is still its own, releases
//   literal DIR WAIT_MS POLL_UNTIL_MS  a sibling that follows only the plain rule; prints
//                                      "taken T" when it got the lock (and releases it)
//   grab DIR WAIT_MS HOLD_MS START_AT  waits for the monotonic time START_AT, takes once,
//                                      holds for HOLD_MS; prints "taken" or "busy"
//   stress DIR PROOF CYCLES SEED       many takes, each proving it is alone
//   stoppable DIR [--ignore-hup]       clears its lock files on stop signals (SIGHUP
//                                      ignored first, as under nohup), takes, prints
//                                      "held", and waits to be stopped
//
// Times T are CLOCK_MONOTONIC milliseconds, comparable across processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "signin/lock.hpp"
#include "signin/stop_signals.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

long long mono_ms() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void say(const std::string& line) {
    std::string text = line + "\n";
    (void)!::write(1, text.data(), text.size());
}

int take(const fs::path& dir, long wait_ms) {
    const long long start = mono_ms();
    auto guard = signin::acquire_lock(dir, std::chrono::milliseconds(wait_ms));
    const long long elapsed = mono_ms() - start;
    if (!guard) {
        if (guard.error().kind == signin::LockError::Kind::Io) {
            say("io " + guard.error().text);
            return 2;
        }
        say("busy " + std::to_string(elapsed));
        return 1;
    }
    say("taken " + std::to_string(elapsed) + " " + std::to_string(mono_ms()));
    signin::release_lock(*guard);
    return 0;
}

int hold(const fs::path& dir, long hold_ms) {
    auto guard = signin::acquire_lock(dir, 10s);
    if (!guard) return 1;
    say("held " + std::to_string(mono_ms()));
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    const long long before = mono_ms();
    signin::release_lock(*guard);
    say("released " + std::to_string(before));
    return 0;
}

int grab(const fs::path& dir, long wait_ms, long hold_ms, long long start_at) {
    while (mono_ms() < start_at) std::this_thread::sleep_for(200us);
    auto guard = signin::acquire_lock(dir, std::chrono::milliseconds(wait_ms));
    if (!guard) {
        say(guard.error().kind == signin::LockError::Kind::Io ? "io" : "busy");
        return 1;
    }
    say("taken " + std::to_string(mono_ms()));
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    signin::release_lock(*guard);
    say("released " + std::to_string(mono_ms()));
    return 0;
}

int hold_calls(const fs::path& dir, long call_ms, int count, bool refresh) {
    auto guard = signin::acquire_lock(dir, 10s);
    if (!guard) return 1;
    say("held " + std::to_string(mono_ms()));
    for (int i = 0; i < count; ++i) {
        if (refresh) (void)signin::refresh_lock(*guard);
        std::this_thread::sleep_for(std::chrono::milliseconds(call_ms));
    }
    // What a holder would ask right before it writes.
    const bool still_ours = signin::refresh_lock(*guard);
    // Is the file on disk still the one we made? Someone who took over would
    // have written their own pid.
    std::FILE* f = std::fopen(guard->path().c_str(), "r");
    long owner = -1;
    if (f != nullptr) {
        if (std::fscanf(f, "%ld", &owner) != 1) owner = -1;
        std::fclose(f);
    }
    const long long before = mono_ms();
    signin::release_lock(*guard);
    say("released " + std::to_string(before) + " owner-at-release " + std::to_string(owner) + " still-there " +
        std::to_string(fs::exists(guard->path()) ? 1 : 0) + " still-ours " + std::to_string(still_ours ? 1 : 0));
    return 0;
}

// The plain rule, as a sibling that knows nothing of this library would
// follow it: exclusive create; a file older than 20 s is deleted by name.
int literal(const fs::path& dir, long wait_ms, long poll_until_ms) {
    fs::create_directories(dir);
    const fs::path file = dir / "device.lock";
    const long long give_up = mono_ms() + poll_until_ms;
    while (mono_ms() < give_up) {
        const long long start = mono_ms();
        while (true) {
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                std::string pid = std::to_string(::getpid()) + "\n";
                (void)!::write(fd, pid.data(), pid.size());
                ::close(fd);
                say("taken " + std::to_string(mono_ms()));
                ::unlink(file.c_str());
                return 0;
            }
            if (errno != EEXIST) return 2;
            struct stat st {};
            if (::stat(file.c_str(), &st) == 0) {
                struct timespec now {};
                ::clock_gettime(CLOCK_REALTIME, &now);
                const double age = (now.tv_sec - st.st_mtim.tv_sec) + (now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
                if (age > 20.0) {
                    ::unlink(file.c_str());
                    continue;
                }
            }
            if (mono_ms() - start >= wait_ms) break;
            std::this_thread::sleep_for(40ms);
        }
    }
    say("never");
    return 1;
}

// Replaces a proof file whole, so that a worker killed meanwhile leaves the
// old value or the new one, never a cut one.
void put_number(const fs::path& path, long long value) {
    const fs::path temp = path.string() + ".tmp." + std::to_string(::getpid());
    if (std::FILE* f = std::fopen(temp.c_str(), "w")) {
        std::fprintf(f, "%lld\n", value);
        std::fclose(f);
        std::rename(temp.c_str(), path.c_str());
    }
}

// Inside the lock: claim the proof directory's "inside" file exclusively and
// bump the counter with a pause between reading and writing, so that a second
// holder at the same moment would both fail the claim and lose an update.
bool critical_section(const fs::path& proof, std::mt19937& rng) {
    const fs::path inside = proof / "inside";
    int claim = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (claim < 0) {
        std::fprintf(stderr, "violation: %s already claimed (%s)\n", inside.c_str(), std::strerror(errno));
        return false;
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    (void)!::write(claim, pid.data(), pid.size());
    ::close(claim);

    const fs::path counter = proof / "counter";
    long long value = 0;
    if (std::FILE* f = std::fopen(counter.c_str(), "r")) {
        if (std::fscanf(f, "%lld", &value) != 1) value = 0;
        std::fclose(f);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300)(rng)));
    put_number(counter, value + 1);
    ::unlink(inside.c_str());
    return true;
}

int stress(const fs::path& dir, const fs::path& proof, int cycles, unsigned seed) {
    std::mt19937 rng(seed);
    const fs::path done_file = proof / ("done." + std::to_string(::getpid()));
    int busy = 0;
    for (int done = 0; done < cycles;) {
        auto guard = signin::acquire_lock(dir, 60s);
        if (!guard) {
            if (guard.error().kind == signin::LockError::Kind::Io) {
                std::fprintf(stderr, "io: %s\n", guard.error().text.c_str());
                return 2;
            }
            ++busy;
            continue;
        }
        if (!critical_section(proof, rng)) return 3;
        ++done;
        put_number(done_file, done);
        signin::release_lock(*guard);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    }
    say("finished " + std::to_string(cycles) + " busy " + std::to_string(busy));
    return 0;
}

int stoppable(const fs::path& dir, bool ignore_hup) {
    if (ignore_hup) ::signal(SIGHUP, SIG_IGN);
    signin::remove_lock_files_on_stop_signals();
    auto guard = signin::acquire_lock(dir, 10s);
    if (!guard) return 1;
    say("held " + std::to_string(mono_ms()));
    for (int i = 0; i < 300; ++i) std::this_thread::sleep_for(100ms);
    signin::release_lock(*guard);
    say("not stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "take" && argc == 4) return take(argv[2], std::atol(argv[3]));
    if (mode == "hold" && argc == 4) return hold(argv[2], std::atol(argv[3]));
    if (mode == "hold-calls" && (argc == 5 || argc == 6)) {
        return hold_calls(argv[2], std::atol(argv[3]), std::atoi(argv[4]),
                          !(argc == 6 && std::string(argv[5]) == "--no-refresh"));
    }
    if (mode == "grab" && argc == 6) {
        return grab(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atoll(argv[5]));
    }
    if (mode == "literal" && argc == 5) return literal(argv[2], std::atol(argv[3]), std::atol(argv[4]));
    if (mode == "stress" && argc == 6) {
        return stress(argv[2], argv[3], std::atoi(argv[4]), static_cast<unsigned>(std::atol(argv[5])));
    }
    if (mode == "stoppable" && (argc == 3 || argc == 4)) {
        return stoppable(argv[2], argc == 4 && std::string(argv[3]) == "--ignore-hup");
    }
    std::fprintf(stderr, "usage: see the comment at the top of signin_lock_worker.cpp\n");
    return 64;
}
