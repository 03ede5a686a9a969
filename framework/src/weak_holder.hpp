// A weak handle as GLib user data, so that a callback GLib runs later finds
// out whether what it works on still exists.
#pragma once

#include <memory>

#include <glib.h>

namespace loom::detail {

// Owned by GLib from here on: freed by free_weak_holder<T> (a GDestroyNotify),
// or by take_weak_holder<T> in a callback that runs exactly once.
template <class T>
gpointer new_weak_holder(const std::shared_ptr<T>& target) {
    return std::make_unique<std::weak_ptr<T>>(target).release();
}

template <class T>
void free_weak_holder(gpointer data) {
    std::default_delete<std::weak_ptr<T>>()(static_cast<std::weak_ptr<T>*>(data));
}

template <class T>
std::shared_ptr<T> lock_weak_holder(gpointer data) {
    return static_cast<std::weak_ptr<T>*>(data)->lock();
}

// Frees the holder and answers what it held, if it still exists.
template <class T>
std::shared_ptr<T> take_weak_holder(gpointer data) {
    std::unique_ptr<std::weak_ptr<T>> holder(static_cast<std::weak_ptr<T>*>(data));
    return holder->lock();
}

}  // namespace loom::detail
