// The self-updater's one piece of state: the download in progress, behind a
// mutex that is poisoned for good when a holder's scope is left by an
// exception, so that a half-changed download is never used again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include <sys/types.h>

#include <support/expected.hpp>

namespace shell {

inline constexpr std::string_view kStatePoisoned = "state poisoned";

// The file system identity of the file that begin created; install only runs
// that very file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct DownloadState {
    std::optional<std::filesystem::path> path;  // absent: no download in progress
    std::uint64_t total = 0;                    // announced size, 0 when none
    std::uint64_t received = 0;                 // decoded bytes appended so far
    FileIdentity file;                          // meaningful while path is set
};

struct SlotPoisoned {};

class UpdateSlot {
public:
    // Holds the mutex for its lifetime. Destroyed by stack unwinding (more
    // exceptions in flight than when it was taken), it poisons the slot.
    class Guard {
    public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

        DownloadState& operator*() const { return slot_->state_; }
        DownloadState* operator->() const { return &slot_->state_; }

    private:
        friend class UpdateSlot;
        Guard(UpdateSlot& slot, std::unique_lock<std::mutex> lock);

        UpdateSlot* slot_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_lock_;
    };

    UpdateSlot() = default;
    UpdateSlot(const UpdateSlot&) = delete;
    UpdateSlot& operator=(const UpdateSlot&) = delete;

    // Blocks until the mutex is free; SlotPoisoned once any holder unwound.
    support::Expected<Guard, SlotPoisoned> lock();

private:
    std::mutex mutex_;
    bool poisoned_ = false;  // guarded by mutex_
    DownloadState state_;    // guarded by mutex_
};

}  // namespace shell
