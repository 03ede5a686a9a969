// The shared record's item in the desktop's secret store (the freedesktop
// Secret Service). Sibling applications find the same item by these rules:
// attributes service, username and target="default" across the whole store,
// else service and username in the default collection; more than one match is
// a failure. Each call opens its own session with the store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <support/expected.hpp>

namespace signin {

struct VaultNames {
    std::string service;
    std::string user;
};

// The build's service name (platform domain reversed + ".desktop.signin") and
// the user "shared".
VaultNames vault_names();

inline constexpr std::string_view kVaultTarget = "default";
// Fixed value of the "application" attribute on items this library creates;
// no lookup compares it.
inline constexpr std::string_view kVaultApplication = "talvo-shared-signin";

// A handle on the record's item. Making one does not contact the store.
class VaultEntry {
public:
    const std::string& service() const { return service_; }
    const std::string& user() const { return user_; }
    std::string_view target() const { return kVaultTarget; }
    std::string label() const;

private:
    VaultEntry(std::string service, std::string user) : service_(std::move(service)), user_(std::move(user)) {}
    std::string service_;
    std::string user_;
    friend support::Expected<VaultEntry, std::string> vault_entry(const VaultNames&);
};

support::Expected<VaultEntry, std::string> vault_entry(const VaultNames& names);

// The item's secret as UTF-8 text; nothing when there is no item.
support::Expected<std::optional<std::string>, std::string> vault_read(const VaultNames& names);

// Replaces the found item's secret in place, or creates the item in the
// default collection.
support::Status<std::string> vault_write(const VaultNames& names, std::string_view secret);

// Deletes the found item; a missing item is success.
support::Status<std::string> vault_delete(const VaultNames& names);

}  // namespace signin
