#include "updater/download_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <support/errno_text.hpp>
#include <support/make_dirs.hpp>
#include <support/unique_fd.hpp>
#include <support/utf8.hpp>
#include <support/write_all.hpp>

namespace shell {
namespace {

support::Unexpected<std::string> not_safe(const std::filesystem::path& dir) {
    return support::Unexpected("download directory is not safe: " + support::path_text(dir));
}

// The file begin made, and still reachable by this user alone: a second
// link or another owner would let someone change it before it runs.
bool is_our_download(const struct stat& st, const FileIdentity& identity) {
    return S_ISREG(st.st_mode) && st.st_dev == identity.device && st.st_ino == identity.inode && st.st_nlink == 1 &&
           st.st_uid == ::geteuid();
}

}  // namespace

std::filesystem::path download_dir_from_env(const EnvReader& env) {
    // The installer is later run by this path, so a relative one would
    // depend on the working directory.
    EnvValue tmp = env("TMPDIR");
    std::filesystem::path base = tmp ? std::filesystem::path(*tmp) : std::filesystem::path();
    if (!base.is_absolute()) base = "/tmp";
    return base / kDownloadDirName;
}

support::Expected<CreatedFile, std::string> create_download_file(const std::filesystem::path& dir,
                                                                 std::string_view name) {
    // A trailing separator would make the directory's own name empty.
    std::filesystem::path clean = dir.has_filename() ? dir : dir.parent_path();
    if (clean.has_parent_path()) {
        if (int error = support::make_dirs(clean.parent_path()); error != 0) {
            return support::Unexpected(support::errno_text(error));
        }
    }
    if (::mkdir(clean.c_str(), 0700) != 0 && errno != EEXIST) {
        return support::Unexpected(support::errno_text(errno));
    }

    // Checked through the open descriptor, so what was checked is what the
    // file is created in.
    support::UniqueFd dir_fd(::open(clean.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir_fd) {
        int error = errno;
        if (error == ELOOP || error == ENOTDIR) return not_safe(clean);
        return support::Unexpected(support::errno_text(error));
    }
    struct stat st {};
    if (::fstat(dir_fd.get(), &st) != 0) return support::Unexpected(support::errno_text(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return not_safe(clean);
    if ((st.st_mode & 077) != 0 && ::fchmod(dir_fd.get(), 0700) != 0) {
        return support::Unexpected(support::errno_text(errno));
    }

    // Whatever stands at the name may be reachable by someone else (a second
    // hard link, another user's file from when the directory was open, a
    // link): it is removed, and the file made here is new.
    std::string file_name(name);
    if (::unlinkat(dir_fd.get(), file_name.c_str(), 0) != 0 && errno != ENOENT) {
        return support::Unexpected(support::errno_text(errno));
    }
    support::UniqueFd file(
        ::openat(dir_fd.get(), file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) return support::Unexpected(support::errno_text(errno));
    struct stat fst {};
    if (::fstat(file.get(), &fst) != 0) return support::Unexpected(support::errno_text(errno));
    return CreatedFile{clean / file_name, FileIdentity{fst.st_dev, fst.st_ino}};
}

support::Status<std::string> append_to_download(const std::filesystem::path& path, std::span<const char> bytes) {
    support::UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return support::Unexpected(support::errno_text(errno));
    if (int error = support::write_all(file.get(), std::string_view(bytes.data(), bytes.size())); error != 0) {
        return support::Unexpected(support::errno_text(error));
    }
    return support::Unit{};
}

std::optional<std::uint64_t> download_size(const std::filesystem::path& path, const FileIdentity& identity) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !is_our_download(st, identity)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

void make_download_executable(const std::filesystem::path& path, const FileIdentity& identity) {
    support::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !is_our_download(st, identity)) return;
    (void)::fchmod(file.get(), 0755);
}

}  // namespace shell
