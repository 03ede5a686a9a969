// mkdir -p.
#pragma once

#include <filesystem>

namespace support {

// Makes the directory `dir` and every missing parent, each with mode 0777
// before the umask. An existing directory is fine (the empty path names the
// working directory); anything else standing at a name on the way is
// ENOTDIR. Returns 0, or the errno of the failure.
int make_dirs(const std::filesystem::path& dir);

}  // namespace support
