#include "signin/vault.hpp"

#include <support/utf8.hpp>
#include <talvo/build_settings.hpp>

#include "secret_handles.hpp"

namespace signin {

namespace {

using namespace detail;

// No schema name is stored or matched, so items written by other clients of
// the store (with their own schema names and attributes) are found too.
const SecretSchema kSchema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

constexpr const char* kContentType = "text/plain";

template <class T>
using Result = support::Expected<T, std::string>;
using support::Unexpected;

// A session of its own for each operation; libsecret negotiates an encrypted
// transfer of secrets where the store supports one.
Result<GObjectPtr<SecretService>> open_service() {
    GErrorSlot error;
    SecretService* service = secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr,
        static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), nullptr,
        error.out());
    if (service == nullptr) return Unexpected(error.text("the secret store cannot be reached"));
    return GObjectPtr<SecretService>::adopt(service);
}

// The collection the alias "default" names, or none.
Result<GObjectPtr<SecretCollection>> default_collection(SecretService* service) {
    GErrorSlot error;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, error.out());
    if (error.failed()) {
        if (collection != nullptr) g_object_unref(collection);
        return Unexpected(error.text("the default collection cannot be read"));
    }
    return GObjectPtr<SecretCollection>::adopt(collection);
}

// At most one item, else a failure.
Result<GObjectPtr<SecretItem>> single_item(GList* raw, GErrorSlot& error) {
    ItemListPtr list(raw);
    if (error.failed()) return Unexpected(error.text("the secret store search failed"));
    const guint count = g_list_length(list.get());
    if (count > 1) return Unexpected(std::string("more than one secret-store item matches the shared record"));
    if (count == 0) return GObjectPtr<SecretItem>();
    return GObjectPtr<SecretItem>::ref(SECRET_ITEM(list->data));
}

constexpr auto kSearchFlags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);

// Service and user name the item in every lookup and on the item itself; the
// callers add the target and the application where they match or store them.
HashTablePtr entry_attributes(const VaultEntry& entry) {
    HashTablePtr attributes = new_attributes();
    set_attribute(attributes.get(), "service", entry.service());
    set_attribute(attributes.get(), "username", entry.user());
    return attributes;
}

// The lookup every sibling uses: by target, service and user across the whole
// store; failing that, by service and user in the default collection.
Result<GObjectPtr<SecretItem>> find_item(SecretService* service, const VaultEntry& entry) {
    {
        HashTablePtr attributes = entry_attributes(entry);
        set_attribute(attributes.get(), "target", std::string(entry.target()));
        GErrorSlot error;
        GList* found =
            secret_service_search_sync(service, &kSchema, attributes.get(), kSearchFlags, nullptr, error.out());
        auto item = single_item(found, error);
        if (!item || *item) return item;
    }
    auto collection = default_collection(service);
    if (!collection) return Unexpected(std::move(collection).error());
    if (!*collection) return GObjectPtr<SecretItem>();
    HashTablePtr attributes = entry_attributes(entry);
    GErrorSlot error;
    GList* found = secret_collection_search_sync(collection->get(), &kSchema, attributes.get(), kSearchFlags, nullptr,
                                                 error.out());
    return single_item(found, error);
}

// Brings a locked collection into reach before we add to it; the store may
// ask the user.
Result<support::Unit> unlock(SecretService* service, gpointer object) {
    GList objects{object, nullptr, nullptr};
    GErrorSlot error;
    GList* unlocked = nullptr;
    secret_service_unlock_sync(service, &objects, nullptr, &unlocked, error.out());
    ItemListPtr unlocked_list(unlocked);
    if (error.failed()) return Unexpected(error.text("the secret store could not unlock"));
    if (unlocked_list == nullptr) return Unexpected(std::string("the secret store stayed locked"));
    return support::Unit{};
}

SecretValuePtr text_value(std::string_view text) {
    return SecretValuePtr(secret_value_new(text.data(), static_cast<gssize>(text.size()), kContentType));
}

}  // namespace

VaultNames vault_names() { return VaultNames{std::string(talvo::build::kSigninService), "shared"}; }

std::string VaultEntry::label() const { return user_ + "@" + service_ + " (target " + std::string(target()) + ")"; }

support::Expected<VaultEntry, std::string> vault_entry(const VaultNames& names) {
    if (names.service.empty() || names.user.empty()) {
        return Unexpected(std::string("the secret-store item needs a service and a user name"));
    }
    return VaultEntry(names.service, names.user);
}

// The record's item as every operation starts: its names, a session with the
// store, and the one matching item (null when there is none).
struct Located {
    VaultEntry entry;
    GObjectPtr<SecretService> service;
    GObjectPtr<SecretItem> item;
};

Result<Located> locate(const VaultNames& names) {
    auto entry = vault_entry(names);
    if (!entry) return Unexpected(std::move(entry).error());
    auto service = open_service();
    if (!service) return Unexpected(std::move(service).error());
    auto item = find_item(service->get(), *entry);
    if (!item) return Unexpected(std::move(item).error());
    return Located{std::move(*entry), std::move(*service), std::move(*item)};
}

support::Expected<std::optional<std::string>, std::string> vault_read(const VaultNames& names) {
    auto found = locate(names);
    if (!found) return Unexpected(std::move(found).error());
    auto& [entry, service, item] = *found;
    if (!item) return std::optional<std::string>();

    GErrorSlot error;
    if (!secret_item_load_secret_sync(item.get(), nullptr, error.out())) {
        return Unexpected(error.text("the secret could not be read"));
    }
    SecretValuePtr value(secret_item_get_secret(item.get()));
    if (value == nullptr) return Unexpected(std::string("the secret-store item is locked"));
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::string_view secret(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    if (!support::is_valid_utf8(secret)) return Unexpected(std::string("the stored secret is not UTF-8 text"));
    return std::optional<std::string>(std::string(secret));
}

support::Status<std::string> vault_write(const VaultNames& names, std::string_view secret) {
    auto found = locate(names);
    if (!found) return Unexpected(std::move(found).error());
    auto& [entry, service, item] = *found;

    SecretValuePtr value = text_value(secret);
    GErrorSlot error;
    if (item) {
        // In place: the item's attributes and label stay as they are.
        if (!secret_item_set_secret_sync(item.get(), value.get(), nullptr, error.out())) {
            return Unexpected(error.text("the secret could not be replaced"));
        }
        return support::Unit{};
    }

    auto collection = default_collection(service.get());
    if (!collection) return Unexpected(std::move(collection).error());
    if (!*collection) return Unexpected(std::string("the secret store has no default collection"));
    if (secret_collection_get_locked(collection->get())) {
        if (auto unlocked = unlock(service.get(), collection->get()); !unlocked) {
            return Unexpected(std::move(unlocked).error());
        }
    }
    HashTablePtr attributes = entry_attributes(entry);
    set_attribute(attributes.get(), "target", std::string(entry.target()));
    set_attribute(attributes.get(), "application", std::string(kVaultApplication));
    const std::string label = entry.label();
    auto created = GObjectPtr<SecretItem>::adopt(
        secret_item_create_sync(collection->get(), &kSchema, attributes.get(), label.c_str(), value.get(),
                                SECRET_ITEM_CREATE_REPLACE, nullptr, error.out()));
    if (!created) return Unexpected(error.text("the secret-store item could not be created"));
    return support::Unit{};
}

support::Status<std::string> vault_delete(const VaultNames& names) {
    auto found = locate(names);
    if (!found) return Unexpected(std::move(found).error());
    auto& [entry, service, item] = *found;
    if (!item) return support::Unit{};
    GErrorSlot error;
    if (!secret_item_delete_sync(item.get(), nullptr, error.out())) {
        return Unexpected(error.text("the secret-store item could not be deleted"));
    }
    return support::Unit{};
}

}  // namespace signin
