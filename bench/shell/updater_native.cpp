// The native half of an installer download, in-process: base64 decoding
// alone, and the whole chunk command (decode, open, append, close, progress)
// for chunk sizes from 64 KiB to 8 MiB of installer bytes.
//
//   updater_native [--mib N] [--dir D]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "updater/base64.hpp"
#include "updater/update_steps.hpp"
#include "updater/update_slot.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string encode(const std::string& bytes) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += a[v & 63];
    }
    return out;  // inputs here are multiples of 3 bytes
}

// MiB/s, the unit of every bulk figure of the benchmarks.
double mibps(std::size_t bytes, Clock::duration d) {
    return static_cast<double>(bytes) / std::chrono::duration<double>(d).count() / 1048576.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = 96;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mib") == 0) mib = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--dir") == 0) base = argv[i + 1];
    }

    // A multiple of every chunk size below, so every chunk is full.
    const std::size_t total = mib << 20;
    std::string installer(total, '\0');
    std::mt19937_64 rng(42);
    for (std::size_t i = 0; i + 8 <= total; i += 8) {
        auto v = rng();
        std::memcpy(installer.data() + i, &v, 8);
    }

    std::printf("installer bytes per second (MiB/s = 1,048,576 B/s), %zu MiB per run, best of 5\n", mib);
    std::printf("%10s %14s %14s\n", "chunk", "decode only", "chunk command");

    for (std::size_t chunk_bytes = 64 << 10; chunk_bytes <= (8u << 20); chunk_bytes *= 2) {
        // Chunk sizes are in installer bytes; a multiple of 3 keeps chunks
        // free of padding, as a page slicing its download would make them.
        std::size_t piece = chunk_bytes / 3 * 3;
        std::vector<std::string> chunks;
        for (std::size_t at = 0; at < total; at += piece) {
            chunks.push_back(encode(installer.substr(at, std::min(piece, total - at))));
        }

        // Each chunk arrives as a string of its own (the command decodes it
        // where it lies); making that copy is not timed.
        double best_decode = 0, best_command = 0;
        std::string work;
        for (int round = 0; round < 5; ++round) {
            Clock::duration spent{};
            std::size_t n = 0;
            for (const auto& c : chunks) {
                work = c;
                auto t0 = Clock::now();
                if (!shell::decode_base64_in_place(work)) return 1;
                spent += Clock::now() - t0;
                n += work.size();
            }
            best_decode = std::max(best_decode, mibps(n, spent));

            shell::UpdateSlot slot;
            auto dir = base / ("talvo-bench-" + std::to_string(::getpid())) / "talvo-update";
            if (!shell::update::begin(slot, "bench.deb", total, dir)) {
                std::fprintf(stderr, "begin failed\n");
                return 1;
            }
            std::uint64_t received = 0;
            spent = {};
            for (const auto& c : chunks) {
                std::string data = c;
                auto t1 = Clock::now();
                received = *shell::update::chunk(slot, std::move(data), [](const shell::UpdateProgress&) {});
                spent += Clock::now() - t1;
            }
            best_command = std::max(best_command, mibps(received, spent));
            std::filesystem::remove_all(dir.parent_path());
        }
        std::printf("%7zu KiB %8.0f MiB/s %8.0f MiB/s\n", chunk_bytes >> 10, best_decode, best_command);
    }
    return 0;
}
