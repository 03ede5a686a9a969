// The three update commands without the framework around them: they take the
// slot, the page's arguments, and the outside effects (progress event,
// process start) as parameters, so they run without an application.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <support/expected.hpp>

#include "updater/update_progress.hpp"
#include "updater/update_slot.hpp"

namespace shell::update {

inline constexpr std::string_view kNoDownload = "no download in progress";
inline constexpr std::string_view kIncompleteDownload = "incomplete download";
inline constexpr std::string_view kSizeMismatch = "size mismatch";
inline constexpr std::string_view kFailedToStartInstaller = "Failed to start installer: ";

template <class T>
using Outcome = support::Expected<T, std::string>;

// Makes the file `download_dir`/<name from filename> and points the slot at
// it; replies the path as text.
Outcome<std::string> begin(UpdateSlot& slot, std::string_view filename, std::uint64_t total,
                           const std::filesystem::path& download_dir);

using ProgressSink = std::function<void(const UpdateProgress&)>;

// Decodes `data` (in its own buffer), appends it, reports progress; replies
// the new received.
Outcome<std::uint64_t> chunk(UpdateSlot& slot, std::string data, const ProgressSink& progress);

// Starts argv detached; the system's error text when it could not.
using Launcher = std::function<support::Status<std::string>(const std::vector<std::string>& argv)>;

// The command line that starts the installer at `path`, by its suffix.
std::vector<std::string> installer_command(const std::filesystem::path& path);

// Checks the finished download and starts it; replies the path as text. The
// caller schedules the exit once this succeeded.
Outcome<std::string> install(UpdateSlot& slot, const Launcher& launch);

}  // namespace shell::update
