#include "held_lock_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "signin/stop_signals.hpp"

namespace signin {

namespace {

enum State : int { kFree, kWriting, kHeld };

struct Note {
    std::atomic<int> state{kFree};
    std::atomic<int> dir_fd{-1};
    std::atomic<std::uint64_t> dev{0};
    std::atomic<std::uint64_t> ino{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
              "the notes are read from a signal handler");

// One lock per sign-in directory can be held at a time; a process uses one
// directory, so a few notes are plenty.
constexpr std::size_t kNotes = 16;
Note notes[kNotes];

const char* const kLockName = "device.lock";

void fill(Note& note, std::uint64_t dev, std::uint64_t ino) {
    note.dev.store(dev, std::memory_order_relaxed);
    note.ino.store(ino, std::memory_order_relaxed);
    note.state.store(kHeld, std::memory_order_release);
}

// The lock file's content for this process: its id and a line feed.
std::size_t pid_line(char* out, std::size_t size) {
    char digits[24];
    std::size_t count = 0;
    for (auto pid = static_cast<unsigned long>(::getpid()); count == 0 || pid != 0; pid /= 10) {
        digits[count++] = static_cast<char>('0' + pid % 10);
    }
    if (count + 1 > size) return 0;
    for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    out[count] = '\n';
    return count + 1;
}

bool holds_our_pid(int dir_fd) {
    char expected[24];
    const std::size_t length = pid_line(expected, sizeof expected);
    const int fd = ::openat(dir_fd, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char content[sizeof expected + 1];
    const ssize_t n = ::read(fd, content, sizeof content);
    ::close(fd);
    if (n < 0 || static_cast<std::size_t>(n) != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (content[i] != expected[i]) return false;
    }
    return true;
}

}  // namespace

namespace detail {

int note_held_lock_file(int dir_fd, std::uint64_t dev, std::uint64_t ino) noexcept {
    for (std::size_t i = 0; i < kNotes; ++i) {
        int free = kFree;
        if (notes[i].state.compare_exchange_strong(free, kWriting, std::memory_order_acquire)) {
            notes[i].dir_fd.store(dir_fd, std::memory_order_relaxed);
            fill(notes[i], dev, ino);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void renote_held_lock_file(int note, std::uint64_t dev, std::uint64_t ino) noexcept {
    if (note < 0) return;
    notes[note].state.store(kWriting, std::memory_order_release);
    fill(notes[note], dev, ino);
}

void drop_held_lock_file(int note) noexcept {
    if (note >= 0) notes[note].state.store(kFree, std::memory_order_release);
}

}  // namespace detail

// Only calls that are async-signal-safe. A note dropped meanwhile on another
// thread may leave a descriptor that is closed or reused by now: the file is
// then no longer found, or is not the noted one, and stays.
void remove_held_lock_files() noexcept {
    for (Note& note : notes) {
        if (note.state.load(std::memory_order_acquire) != kHeld) continue;
        const int dir_fd = note.dir_fd.load(std::memory_order_relaxed);
        struct stat st {};
        if (::fstatat(dir_fd, kLockName, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (static_cast<std::uint64_t>(st.st_dev) != note.dev.load(std::memory_order_relaxed) ||
            static_cast<std::uint64_t>(st.st_ino) != note.ino.load(std::memory_order_relaxed)) {
            continue;
        }
        // The inode number may have been handed on to another holder's file,
        // and a child forked without exec holds our notes but not our locks.
        if (!holds_our_pid(dir_fd)) continue;
        (void)::unlinkat(dir_fd, kLockName, 0);
    }
}

}  // namespace signin
