#include "updater/update_slot.hpp"

#include <exception>
#include <utility>

namespace shell {

UpdateSlot::Guard::Guard(UpdateSlot& slot, std::unique_lock<std::mutex> lock)
    : slot_(&slot), lock_(std::move(lock)), exceptions_at_lock_(std::uncaught_exceptions()) {}

UpdateSlot::Guard::Guard(Guard&& other) noexcept
    : slot_(std::exchange(other.slot_, nullptr)),
      lock_(std::move(other.lock_)),
      exceptions_at_lock_(other.exceptions_at_lock_) {}

UpdateSlot::Guard::~Guard() {
    // Runs before lock_ is released, so the flag is written under the mutex.
    if (slot_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_lock_) {
        slot_->poisoned_ = true;
    }
}

support::Expected<UpdateSlot::Guard, SlotPoisoned> UpdateSlot::lock() {
    std::unique_lock<std::mutex> held(mutex_);
    if (poisoned_) return support::Unexpected(SlotPoisoned{});
    return Guard(*this, std::move(held));
}

}  // namespace shell
