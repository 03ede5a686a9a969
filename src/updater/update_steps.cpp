#include "updater/update_steps.hpp"

#include <span>

#include <support/utf8.hpp>

#include "updater/base64.hpp"
#include "updater/download_dir.hpp"
#include "updater/installer_name.hpp"

namespace shell::update {
namespace {

support::Unexpected<std::string> error(std::string_view text) { return support::Unexpected(std::string(text)); }

}  // namespace

Outcome<std::string> begin(UpdateSlot& slot, std::string_view filename, std::uint64_t total,
                           const std::filesystem::path& download_dir) {
    auto name = installer_file_name(filename);
    if (!name) return support::Unexpected(std::move(name).error());
    auto created = create_download_file(download_dir, *name);
    if (!created) return support::Unexpected(std::move(created).error());

    auto guard = slot.lock();
    if (!guard) return error(kStatePoisoned);
    (*guard)->path = created->path;
    (*guard)->total = total;
    (*guard)->received = 0;
    (*guard)->file = created->identity;
    return support::path_text(created->path);
}

Outcome<std::uint64_t> chunk(UpdateSlot& slot, std::string data, const ProgressSink& progress) {
    // A chunk may be megabytes: it is decoded where it lies.
    if (!decode_base64_in_place(data)) return error(kBadBase64);

    UpdateProgress now;
    {
        auto guard = slot.lock();
        if (!guard) return error(kStatePoisoned);
        DownloadState& state = **guard;
        if (!state.path) return error(kNoDownload);
        auto written = append_to_download(*state.path, std::span<const char>(data.data(), data.size()));
        if (!written) return support::Unexpected(std::move(written).error());
        state.received += data.size();
        now = make_update_progress(state.received, state.total);
    }
    if (progress) progress(now);
    return now.received;
}

std::vector<std::string> installer_command(const std::filesystem::path& path) {
    std::string text = path.native();
    switch (installer_kind(text).value_or(InstallerKind::Deb)) {
        case InstallerKind::Exe:
        case InstallerKind::Msi:
            return {text, "/S", "/UPDATE", "/R"};
        case InstallerKind::AppImage:
            return {text};
        case InstallerKind::Deb:
            break;
    }
    return {"xdg-open", text};
}

Outcome<std::string> install(UpdateSlot& slot, const Launcher& launch) {
    DownloadState copy;
    {
        auto guard = slot.lock();
        if (!guard) return error(kStatePoisoned);
        if (!(*guard)->path) return error(kNoDownload);
        copy = **guard;
    }
    const std::filesystem::path& path = *copy.path;

    auto size = download_size(path, copy.file);
    if (!size || *size == 0 || *size != copy.received) return error(kIncompleteDownload);
    if (copy.total != 0 && copy.total != copy.received) return error(kSizeMismatch);

    if (installer_kind(path.native()) == InstallerKind::AppImage) make_download_executable(path, copy.file);
    auto started = launch(installer_command(path));
    if (!started) return support::Unexpected(std::string(kFailedToStartInstaller) + started.error());
    return support::path_text(path);
}

}  // namespace shell::update
