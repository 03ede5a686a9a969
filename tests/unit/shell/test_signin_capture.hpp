// Test helpers of the sign-in tests: standard error captured through a pipe,
// and a scratch directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

namespace shell::testing {

// Redirects fd 2 into a pipe drained by a thread, for as long as it lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        read_end_ = fds[0];
        reader_ = std::thread([this] {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(read_end_, buf, sizeof buf);
                if (n <= 0) return;
                text_.append(buf, static_cast<std::size_t>(n));
            }
        });
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() { finish(); }

    // Restores fd 2 and gives everything that was written meanwhile.
    const std::string& finish() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);  // closes the pipe's last write end
            ::close(saved_);
            saved_ = -1;
            reader_.join();
            ::close(read_end_);
        }
        return text_;
    }

private:
    int saved_ = -1;
    int read_end_ = -1;
    std::thread reader_;
    std::string text_;
};

}  // namespace shell::testing
