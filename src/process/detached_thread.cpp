#include "process/detached_thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "process/end_process.hpp"

namespace shell {

void start_detached(std::function<void()> body, const char* what_on_failure) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        std::fputs(what_on_failure, stderr);
        std::fputc('\n', stderr);
        end_process(EXIT_FAILURE);
    }
}

}  // namespace shell
