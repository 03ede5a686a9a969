#include "config.hpp"

#include <algorithm>
#include <iterator>

#include <talvo/build_settings.hpp>

#include "dispatcher.hpp"
#include "resources.hpp"

namespace shell {
namespace {

constexpr std::string_view kProductName = "Talvo-brenvale";
constexpr std::string_view kVersion = "1.3.0";

std::string https_origin(std::string_view host) { return "https://" + std::string(host); }

loom::Capability main_capability(const std::vector<std::string_view>& commands) {
    loom::Capability cap;
    cap.identifier = "main-capability";
    cap.windows = {"main", "talvo-battle-*", "private-*"};
    cap.local = true;
    cap.remote_urls = {
        https_origin(talvo::build::kAppHost),
        https_origin(talvo::build::kOtherHost),
        "https://*." + std::string(talvo::build::kPlatformDomain),
    };
    cap.permissions.assign(std::begin(loom::kDefaultSets), std::end(loom::kDefaultSets));
    for (auto command : commands) cap.permissions.push_back(permission_identifier(false, command));
    return cap;
}

}  // namespace

std::vector<std::string_view> permitted_command_names() {
    auto handled = dispatched_command_names();
    std::vector<std::string_view> names(handled.begin(), handled.end());
    names.insert(names.end(), std::begin(kUnhandledCommands), std::end(kUnhandledCommands));
    return names;
}

std::string permission_identifier(bool deny, std::string_view command) {
    std::string id = deny ? "deny-" : "allow-";
    id += command;
    std::replace(id.begin(), id.end(), '_', '-');
    return id;
}

std::vector<loom::PermissionRule> permission_rules_for(const std::vector<std::string_view>& commands) {
    std::vector<loom::PermissionRule> rules;
    rules.reserve(commands.size() * 2);
    for (auto command : commands) {
        for (bool deny : {false, true}) {
            rules.push_back({permission_identifier(deny, command), {std::string(command)}, deny});
        }
    }
    return rules;
}

loom::Config builtin_config() {
    const auto commands = permitted_command_names();
    loom::Config config;
    config.product_name = std::string(kProductName);
    config.version = std::string(kVersion);
    config.identifier = std::string(talvo::build::kAppIdentifier);
    config.package = {
        .name = std::string(kProductName),
        .version = std::string(kVersion),
        .author = "Talvo",
        .description = "Talvo desktop standalone \u2014 brenvale",
        .package_name = "talvo_brenvale",
    };
    config.local_page_dir = "../dist-stub";
    config.global_command_object = true;
    config.icons = {
        "panels/brenvale/desktop-icons/32x32.png",      "panels/brenvale/desktop-icons/128x128.png",
        "panels/brenvale/desktop-icons/128x128@2x.png", "panels/brenvale/desktop-icons/icon.png",
        "panels/brenvale/desktop-icons/icon.ico",
    };
    config.default_icon = {.width = 32, .height = 32, .rgba = resources::default_icon_rgba()};
    config.assets["/index.html"] = {.mime_type = "text/html", .brotli = resources::placeholder_page_brotli()};
    config.permission_rules = permission_rules_for(commands);
    config.capabilities = {main_capability(commands)};
    return config;
}

}  // namespace shell
