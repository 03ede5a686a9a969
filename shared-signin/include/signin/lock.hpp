// The lock file "device.lock" that serialises every read-modify-write of the
// shared record across all of the user's applications.
//
// Siblings that know only the plain rule (exclusive create, a file older than
// 20 s is stale and may be deleted) stay compatible: what this library adds is
// invisible to them. It adds these:
//  - a taker deletes a stale file only if, under an flock() on the sign-in
//    directory (where the file system has one), the name still refers to the
//    very file it judged stale (same device, inode and modification time); a
//    stale file that cannot be deleted counts as fresh, so the wait ends in
//    Busy instead of spinning;
//  - refresh_lock touches the holder's own file so that a long hold is never
//    older than 20 s for anyone, and tells the holder when the file is no
//    longer its own (another taker judged it stale and took it over);
//  - release_lock deletes the file only while it is still the holder's own;
//  - the files this process holds are noted, so that a process stopped by a
//    signal can remove them on its way out (stop_signals.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <support/expected.hpp>
#include <support/unique_fd.hpp>

struct stat;

namespace signin {

inline constexpr std::chrono::seconds kLockWait{3};
inline constexpr std::string_view kLockFileName = "device.lock";

struct LockError {
    enum class Kind { Busy, Io } kind;
    std::string text;
};

class LockGuard {
public:
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    LockGuard(LockGuard&& other) noexcept;
    LockGuard& operator=(LockGuard&& other) noexcept;
    // Going away does not release: holders call release_lock on every path.
    ~LockGuard();

    const std::filesystem::path& path() const { return path_; }
    bool held() const { return held_; }

private:
    struct FileId {
        std::uint64_t dev = 0;
        std::uint64_t ino = 0;
        std::int64_t mtime_sec = 0;
        std::int64_t mtime_nsec = 0;
    };

    static FileId id_of(const struct ::stat& st);
    LockGuard(std::filesystem::path path, support::UniqueFd dir_fd, FileId id);
    // Drops the hold's note as well: a guard without its directory can no
    // longer tell its file.
    void close_dir();

    std::filesystem::path path_;
    bool held_ = false;
    // The sign-in directory as opened when the lock was taken; the file is
    // released and refreshed relative to it.
    support::UniqueFd dir_fd_;
    // What the file looked like after we created or last refreshed it.
    FileId id_;
    // This hold in the table that a stop signal clears (stop_signals.hpp).
    int note_ = -1;

    friend support::Expected<LockGuard, LockError> acquire_lock(const std::filesystem::path&, std::chrono::nanoseconds);
    friend void release_lock(LockGuard&);
    friend bool refresh_lock(LockGuard&);
    friend bool retake_lock(LockGuard&);
};

// Blocks for up to `wait` (plus one 40 ms poll) while another holder's file is
// fresh. Io when the directory or the file cannot be created, or when the
// name derived under the temporary directory (temp_signin_dir) is a symlink or
// belongs to another user.
support::Expected<LockGuard, LockError> acquire_lock(const std::filesystem::path& dir, std::chrono::nanoseconds wait);

// Deletes the lock file if the guard is held and the file is still ours; the
// guard is released in every case. A second call does nothing.
void release_lock(LockGuard& guard);

// Sets the lock file's modification time to now, so that the hold counts as
// fresh for another 20 s, and answers whether the file is still ours. False
// (and nothing touched) when the guard is released, or the name now holds
// another taker's file, or ours cannot be told apart from one: the holder
// has lost the lock and must not change the shared record any more. Holders
// call it right before each network call and each secret-store change.
[[nodiscard]] bool refresh_lock(LockGuard& guard);

// For a holder that refresh_lock told it lost the lock: when no file at all
// stands at the lock file's name, takes the lock again at once, in the same
// directory, and answers true. False, with nothing touched, when any file
// stands there (another holder's) or the guard is released.
[[nodiscard]] bool retake_lock(LockGuard& guard);

// A taken lock that is released on every way out of its scope.
class HeldLock {
public:
    explicit HeldLock(LockGuard guard) : guard_(std::move(guard)) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { release_lock(guard_); }

    // refresh_lock on the guard: false once the lock is lost.
    [[nodiscard]] bool refresh() { return refresh_lock(guard_); }
    // retake_lock on the guard, after refresh() said the lock was lost.
    [[nodiscard]] bool take_again() { return retake_lock(guard_); }

private:
    LockGuard guard_;
};

}  // namespace signin
