// The note of the lock files this process holds, which remove_held_lock_files
// (stop_signals.hpp) reads from a signal handler: a fixed table of atomics, so
// that reading it needs neither memory allocation nor a mutex.
#pragma once

#include <cstdint>

namespace signin::detail {

// Notes a held lock file by its directory's descriptor and the file's device
// and inode. The note's number, or -1 when the table is full (the file is then
// left to turn stale, like that of a holder that crashed).
int note_held_lock_file(int dir_fd, std::uint64_t dev, std::uint64_t ino) noexcept;

// The same note for the file that replaced the noted one.
void renote_held_lock_file(int note, std::uint64_t dev, std::uint64_t ino) noexcept;

// Drops the note; -1 does nothing.
void drop_held_lock_file(int note) noexcept;

}  // namespace signin::detail
