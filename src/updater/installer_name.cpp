#include "updater/installer_name.hpp"

#include <array>
#include <optional>
#include <utility>

#include <support/ascii.hpp>

namespace shell {
namespace {

bool is_kept(char c) { return support::is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_'; }

}  // namespace

std::optional<InstallerKind> installer_kind(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, InstallerKind>, 4> kSuffixes{{
        {".exe", InstallerKind::Exe},
        {".msi", InstallerKind::Msi},
        {".appimage", InstallerKind::AppImage},
        {".deb", InstallerKind::Deb},
    }};
    for (const auto& [suffix, kind] : kSuffixes) {
        if (support::ends_with_ascii_lowercase(name, suffix)) return kind;
    }
    return std::nullopt;
}

support::Expected<std::string, std::string> installer_file_name(std::string_view filename) {
    auto cut = filename.find_last_of("/\\");
    std::string_view last = cut == std::string_view::npos ? filename : filename.substr(cut + 1);

    std::string name;
    name.reserve(last.size());
    for (char c : last) {
        if (is_kept(c)) name.push_back(c);  // bytes of non-ASCII characters are never kept
    }
    auto first = name.find_first_not_of('.');
    if (first == std::string::npos) {
        name.clear();
    } else {
        name = name.substr(first, name.find_last_not_of('.') - first + 1);
    }

    if (name.empty() || name.size() > kMaxInstallerNameBytes) {
        return support::Unexpected(std::string(kBadInstallerName));
    }
    if (!installer_kind(name)) return support::Unexpected(std::string(kUnsupportedInstallerKind));
    return name;
}

}  // namespace shell
