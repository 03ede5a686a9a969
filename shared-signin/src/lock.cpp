#include "signin/lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include <support/errno_text.hpp>
#include <support/make_dirs.hpp>
#include <support/unique_fd.hpp>
#include <support/write_all.hpp>

#include "held_lock_files.hpp"
#include "signin_fs.hpp"

namespace signin {

namespace {

using support::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollPeriod{40};
constexpr std::chrono::milliseconds kContendedPause{1};
constexpr __int128 kStaleAgeNs = 20'000'000'000;
const char* const kLockName = "device.lock";

__int128 as_ns(const struct timespec& ts) { return static_cast<__int128>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec; }

struct timespec wall_now() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

// A file whose time lies in the future is fresh; so is one exactly 20 s old.
bool is_stale(const struct stat& st) {
    const __int128 mtime = as_ns(st.st_mtim);
    const __int128 now = as_ns(wall_now());
    return mtime <= now && now - mtime > kStaleAgeNs;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Our own takers and releasers exclude one another while they judge and delete
// by holding this flock on the sign-in directory. No file is added for it:
// the directory keeps holding the lock file and the marker only. Where the
// file system has no flock (some network mounts answer ENOLCK, EINVAL or
// EOPNOTSUPP), the steps go on without it under the plain rule, as a sibling
// that knows only that rule does; waiting for a flock that can never be had
// would keep every stale or released file in place for good.
class DirFlock {
public:
    explicit DirFlock(int dir_fd) : fd_(dir_fd) {
        while (true) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            if (errno != EINTR) break;
        }
        contended_ = errno == EWOULDBLOCK;
    }
    DirFlock(const DirFlock&) = delete;
    DirFlock& operator=(const DirFlock&) = delete;
    ~DirFlock() {
        if (locked_) ::flock(fd_, LOCK_UN);
    }
    // False only while another of our takers or releasers holds the flock.
    bool may_go_on() const { return !contended_; }

private:
    int fd_;
    bool locked_ = false;
    bool contended_ = false;
};

enum class Staleness {
    TryAgain,   // the stale file is gone, or was replaced meanwhile: attempt at once
    Fresh,      // someone holds it (or it cannot be cleared): wait
    Contended,  // another of our takers is judging right now: pause briefly
};

// Judging a file stale and deleting it by name are two steps: in between,
// another taker may have deleted the same stale file and made its own, which a
// plain delete would then remove. So the name is deleted only while, under the
// flock, it still names the very file that was judged stale.
Staleness clear_if_stale(int dir_fd) {
    struct stat judged {};
    if (::fstatat(dir_fd, kLockName, &judged, AT_SYMLINK_NOFOLLOW) != 0) return Staleness::Fresh;
    if (!is_stale(judged)) return Staleness::Fresh;

    DirFlock flock(dir_fd);
    if (!flock.may_go_on()) return Staleness::Contended;
    struct stat now {};
    if (::fstatat(dir_fd, kLockName, &now, AT_SYMLINK_NOFOLLOW) != 0) return Staleness::TryAgain;
    // Someone else replaced it since we looked: judge the new file afresh.
    if (!same_file(judged, now)) return Staleness::TryAgain;
    if (::unlinkat(dir_fd, kLockName, 0) != 0) return Staleness::Fresh;
    return Staleness::TryAgain;
}

LockError io_error(std::string text) { return LockError{LockError::Kind::Io, std::move(text)}; }

// One exclusive create of the lock file with our process id in it: the new
// file's status, or the errno of the failure (EEXIST when any file stands at
// the name).
support::Expected<struct stat, int> create_lock_file(int dir_fd) {
    while (true) {
        UniqueFd fd(::openat(dir_fd, kLockName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.valid()) {
            if (errno == EINTR) continue;
            return support::Unexpected(errno);
        }
        (void)support::write_all(fd.get(), std::to_string(::getpid()) + "\n");
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            // Without its identity the file could be neither refreshed nor
            // released as ours; it was created a moment ago and is fresh,
            // so the name still holds it.
            const int err = errno;
            (void)::unlinkat(dir_fd, kLockName, 0);
            return support::Unexpected(err);
        }
        return st;
    }
}

}  // namespace

LockGuard::FileId LockGuard::id_of(const struct stat& st) {
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_mtim.tv_sec,
                  st.st_mtim.tv_nsec};
}

LockGuard::LockGuard(std::filesystem::path path, support::UniqueFd dir_fd, FileId id)
    : path_(std::move(path)),
      held_(true),
      dir_fd_(std::move(dir_fd)),
      id_(id),
      note_(detail::note_held_lock_file(dir_fd_.get(), id.dev, id.ino)) {}

LockGuard::LockGuard(LockGuard&& other) noexcept
    : path_(std::move(other.path_)),
      held_(std::exchange(other.held_, false)),
      dir_fd_(std::move(other.dir_fd_)),
      id_(other.id_),
      note_(std::exchange(other.note_, -1)) {}

LockGuard& LockGuard::operator=(LockGuard&& other) noexcept {
    if (this != &other) {
        close_dir();
        path_ = std::move(other.path_);
        held_ = std::exchange(other.held_, false);
        dir_fd_ = std::move(other.dir_fd_);
        id_ = other.id_;
        note_ = std::exchange(other.note_, -1);
    }
    return *this;
}

LockGuard::~LockGuard() { close_dir(); }

void LockGuard::close_dir() {
    detail::drop_held_lock_file(std::exchange(note_, -1));
    dir_fd_.reset();
}

support::Expected<LockGuard, LockError> acquire_lock(const std::filesystem::path& dir, std::chrono::nanoseconds wait) {
    if (int made = support::make_dirs(dir); made != 0) return support::Unexpected(io_error(support::errno_text(made)));
    auto opened = detail::open_signin_dir(dir);
    if (!opened) return support::Unexpected(io_error(opened.error()));
    UniqueFd dir_fd = std::move(*opened);
    (void)::fchmod(dir_fd.get(), 0700);

    const std::filesystem::path lock_path = dir / kLockFileName;
    const Clock::time_point start = Clock::now();
    while (true) {
        auto created = create_lock_file(dir_fd.get());
        if (created) return LockGuard(lock_path, std::move(dir_fd), LockGuard::id_of(*created));
        if (created.error() != EEXIST) return support::Unexpected(io_error(support::errno_text(created.error())));

        const Staleness staleness = clear_if_stale(dir_fd.get());
        if (staleness == Staleness::TryAgain) continue;
        if (Clock::now() - start >= wait) {
            return support::Unexpected(LockError{LockError::Kind::Busy, "the lock file is held"});
        }
        std::this_thread::sleep_for(staleness == Staleness::Contended ? kContendedPause : kPollPeriod);
    }
}

namespace {

bool is_ours(const struct stat& st, std::uint64_t dev, std::uint64_t ino, std::int64_t sec, std::int64_t nsec) {
    return static_cast<std::uint64_t>(st.st_dev) == dev && static_cast<std::uint64_t>(st.st_ino) == ino &&
           st.st_mtim.tv_sec == sec && st.st_mtim.tv_nsec == nsec;
}

// Runs `step` under the directory flock and says whether it ran. A holder
// that cannot get the flock within about a second skips the step: a file left
// behind by a skipped release turns stale after 20 s like that of a holder
// that crashed, and a skipped refresh counts as a lost lock.
template <class Step>
bool under_dir_flock(int dir_fd, Step step) {
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(1);
    while (true) {
        DirFlock flock(dir_fd);
        if (flock.may_go_on()) {
            step();
            return true;
        }
        if (Clock::now() >= give_up) return false;
        std::this_thread::sleep_for(kContendedPause);
    }
}

}  // namespace

void release_lock(LockGuard& guard) {
    if (!guard.held_) return;
    guard.held_ = false;
    if (!guard.dir_fd_.valid()) return;
    const int dir_fd = guard.dir_fd_.get();
    const LockGuard::FileId id = guard.id_;
    (void)under_dir_flock(dir_fd, [&] {
        struct stat st {};
        if (::fstatat(dir_fd, kLockName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            is_ours(st, id.dev, id.ino, id.mtime_sec, id.mtime_nsec)) {
            (void)::unlinkat(dir_fd, kLockName, 0);
        }
    });
    guard.close_dir();
}

bool retake_lock(LockGuard& guard) {
    if (!guard.held_ || !guard.dir_fd_.valid()) return false;
    auto created = create_lock_file(guard.dir_fd_.get());
    if (!created) return false;
    guard.id_ = LockGuard::id_of(*created);
    if (guard.note_ >= 0)
        detail::renote_held_lock_file(guard.note_, guard.id_.dev, guard.id_.ino);
    else
        guard.note_ = detail::note_held_lock_file(guard.dir_fd_.get(), guard.id_.dev, guard.id_.ino);
    return true;
}

bool refresh_lock(LockGuard& guard) {
    if (!guard.held_ || !guard.dir_fd_.valid()) return false;
    bool ours = false;
    // Under the flock a taker that judged our file stale either has deleted it
    // already (then the name is no longer ours and we touch nothing) or will
    // see the new time and leave it.
    (void)under_dir_flock(guard.dir_fd_.get(), [&] {
        UniqueFd fd(::openat(guard.dir_fd_.get(), kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid()) return;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        if (!is_ours(st, guard.id_.dev, guard.id_.ino, guard.id_.mtime_sec, guard.id_.mtime_nsec)) return;
        // A touch that fails leaves the file ours but no fresher; the next
        // refresh finds out whether someone took it over meanwhile.
        if (::futimens(fd.get(), nullptr) != 0) {
            ours = true;
            return;
        }
        // The new time is what tells our file from another one from now on;
        // if it cannot be read, the file cannot be recognised again.
        if (::fstat(fd.get(), &st) != 0) return;
        guard.id_.mtime_sec = st.st_mtim.tv_sec;
        guard.id_.mtime_nsec = st.st_mtim.tv_nsec;
        ours = true;
    });
    return ours;
}

}  // namespace signin
