// A taken "device.lock" that is released on every way out of its scope.
#pragma once

#include <utility>

#include <signin/lock.hpp>

namespace shell {

class HeldLock {
public:
    explicit HeldLock(signin::LockGuard guard) : guard_(std::move(guard)) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { signin::release_lock(guard_); }

    // Keeps a long hold fresh for other takers; called before each request.
    void refresh() { signin::refresh_lock(guard_); }

private:
    signin::LockGuard guard_;
};

}  // namespace shell
