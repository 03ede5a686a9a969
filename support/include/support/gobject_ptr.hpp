// Owning handles for GLib and GObject references, so that every reference a
// room takes is released exactly once. Needs GLib, so it is a target of its
// own (talvo_support_glib).
#pragma once

#include <memory>
#include <utility>

#include <glib-object.h>

namespace support {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// One strong reference to a GObject.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Adopts a reference the caller already owns ("transfer full").
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Takes a new reference of an object the caller only borrows.
    static GObjectPtr ref(T* object) {
        if (object != nullptr) g_object_ref(object);
        return GObjectPtr(object);
    }

    T* get() const { return ptr_.get(); }
    explicit operator bool() const { return ptr_ != nullptr; }
    T* release() { return ptr_.release(); }
    void reset() { ptr_.reset(); }

private:
    explicit GObjectPtr(T* object) : ptr_(object) {}
    std::unique_ptr<T, GObjectUnref> ptr_;
};

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GStrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
// A NULL-terminated array of strings, each freed with the array.
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

struct GMainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopUnref>;

}  // namespace support
