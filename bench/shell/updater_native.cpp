// The native half of an installer download, in-process: base64 decoding
// alone, and the whole chunk command (decode, open, append, close, progress)
// beside its floor, appending the same bytes already decoded (open, write,
// close per chunk), for chunk sizes from 64 KiB to 8 MiB of installer bytes.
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

#include <fcntl.h>
#include <unistd.h>

#include "updater/base64.hpp"
#include "updater/update_slot.hpp"
#include "updater/update_steps.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string encode(const std::string& bytes) {
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    return out;  // inputs here are multiples of 3 bytes
}

// MiB/s, the unit of every bulk figure of the benchmarks.
double mibps(std::size_t bytes, Clock::duration d) {
    return static_cast<double>(bytes) / std::chrono::duration<double>(d).count() / 1048576.0;
}

// The floor of the chunk command: the decoded bytes appended as it appends
// them, one open and close per chunk.
bool append_all(const std::filesystem::path& file, const std::vector<std::string_view>& pieces) {
    for (auto piece : pieces) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const bool written = ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
        if (::close(fd) != 0 || !written) return false;
    }
    return true;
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

    constexpr int kRounds = 7;
    std::printf("installer bytes per second (MiB/s = 1,048,576 B/s), %zu MiB per round, best of %d rounds;\n", mib,
                kRounds);
    std::printf(
        "floor: the decoded bytes appended with one open, write and close per chunk;"
        " ratio = chunk command / floor per round (median, range)\n");
    std::printf("%10s %14s %14s %14s %14s\n", "chunk", "decode only", "floor", "chunk command", "ratio (range)");

    for (std::size_t chunk_bytes = 64 << 10; chunk_bytes <= (8u << 20); chunk_bytes *= 2) {
        // Chunk sizes are in installer bytes; a multiple of 3 keeps chunks
        // free of padding, as a page slicing its download would make them.
        std::size_t piece = chunk_bytes / 3 * 3;
        std::vector<std::string> chunks;
        std::vector<std::string_view> pieces;
        for (std::size_t at = 0; at < total; at += piece) {
            pieces.push_back(std::string_view(installer).substr(at, std::min(piece, total - at)));
            chunks.push_back(encode(std::string(pieces.back())));
        }

        // Each chunk arrives as a string of its own (the command decodes it
        // where it lies); making that copy is not timed.
        double best_decode = 0, best_floor = 0, best_command = 0;
        std::vector<double> ratios;
        std::string work;
        for (int round = 0; round < kRounds; ++round) {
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

            auto dir = base / ("talvo-bench-" + std::to_string(::getpid())) / "talvo-update";
            std::filesystem::create_directories(dir);
            auto t_floor = Clock::now();
            if (!append_all(dir / "floor.deb", pieces)) {
                std::fprintf(stderr, "append failed\n");
                return 1;
            }
            const double floor = mibps(total, Clock::now() - t_floor);
            best_floor = std::max(best_floor, floor);
            std::filesystem::remove_all(dir.parent_path());

            shell::UpdateSlot slot;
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
            const double command = mibps(received, spent);
            best_command = std::max(best_command, command);
            ratios.push_back(command / floor);
            std::filesystem::remove_all(dir.parent_path());
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("%7zu KiB %8.0f MiB/s %8.0f MiB/s %8.0f MiB/s %7.2fx %.2f-%.2f\n", chunk_bytes >> 10, best_decode,
                    best_floor, best_command, ratios[ratios.size() / 2], ratios.front(), ratios.back());
    }
    return 0;
}
