// Small file helpers for the sign-in directory tests.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The stream closes on return, so a caller can read the file or set its time straight away.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened gives an empty string.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets a file's modification time to now + offset (without following a link).
inline bool set_mtime_offset(const std::filesystem::path& path, double offset_seconds) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Split into whole seconds and nanoseconds below: 1000.75 s with an offset of -60 gives 940 s
    // and 750,000,000 ns.
    long double t = static_cast<long double>(now.tv_sec) + now.tv_nsec / 1e9L + offset_seconds;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((t - static_cast<long double>(times[0].tv_sec)) * 1e9L);
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Tests that chown a file to another user skip themselves when this is false.
inline bool running_as_root() { return ::geteuid() == 0; }
