#include "process/end_process.hpp"

#include <cstdio>
#include <cstdlib>

namespace shell {

void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace shell
