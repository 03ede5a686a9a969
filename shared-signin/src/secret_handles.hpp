// Owning handles for the GLib and libsecret objects the vault uses.
#pragma once

#include <libsecret/secret.h>

#include <memory>
#include <string>

#include <support/gobject_ptr.hpp>

namespace signin::detail {

using support::GObjectPtr;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// A list of items as libsecret's searches return it: the list and a
// reference on each item.
struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// The out-parameter of a GLib call that can fail.
class GErrorSlot {
public:
    GErrorSlot() = default;
    GErrorSlot(const GErrorSlot&) = delete;
    GErrorSlot& operator=(const GErrorSlot&) = delete;
    ~GErrorSlot() { clear(); }

    GError** out() {
        clear();
        return &error_;
    }
    bool failed() const { return error_ != nullptr; }
    std::string text(const char* fallback) const {
        return error_ != nullptr && error_->message != nullptr ? std::string(error_->message) : std::string(fallback);
    }

private:
    void clear() {
        if (error_ != nullptr) g_error_free(error_);
        error_ = nullptr;
    }
    GError* error_ = nullptr;
};

// A string-to-string table that owns copies of its keys and values.
inline HashTablePtr new_attributes() {
    return HashTablePtr(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
}
inline void set_attribute(GHashTable* table, const std::string& key, const std::string& value) {
    g_hash_table_replace(table, g_strdup(key.c_str()), g_strdup(value.c_str()));
}

}  // namespace signin::detail
