// The application's built-in configuration: identity, icons, built-in pages
// and the permission tables. One immutable value handed to the builder.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace loom {

struct PackageInfo {
    std::string name;
    std::string version;
    std::string author;
    std::string description;
    std::string package_name;
};

// Raw RGBA pixels, row by row, decoded when the application was built.
struct Icon {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rgba;
};

// A page served from the application's own scheme, stored Brotli-compressed.
struct BuiltinAsset {
    std::string mime_type;
    std::span<const std::uint8_t> brotli;
};

// A permission identifier of the application that allows or denies commands.
struct PermissionRule {
    std::string identifier;             // e.g. "allow-tts-speak"
    std::vector<std::string> commands;  // the commands it names
    bool deny = false;
};

// Grants permissions to pages: windows whose label matches one of `windows`
// (glob, '*' = any run of characters) showing a page whose origin matches
// one of the contexts.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    bool local = false;                    // pages of the application's own scheme
    std::vector<std::string> remote_urls;  // "https://host" or "https://*.domain"
    std::vector<std::string> permissions;  // application identifiers or framework sets
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;
    PackageInfo package;
    std::string local_page_dir;
    bool global_command_object = true;
    std::vector<std::string> icons;
    Icon default_icon;
    std::map<std::string, BuiltinAsset> assets;  // key: "/index.html"
    std::vector<PermissionRule> permission_rules;
    std::vector<Capability> capabilities;
};

// The framework's own default command sets, usable in Capability::permissions.
inline constexpr const char* kDefaultSets[] = {
    "loom-paths",  "loom-events",    "loom-windows", "loom-webviews", "loom-app",
    "loom-images", "loom-resources", "loom-menus",   "loom-tray",
};

}  // namespace loom
