/*
 * Unpacks a complete Brotli stream held in memory into a string, a buffer at a time, or fails with
 * a message.
 */
#include "brotli.hpp"

#include <memory>

#include <brotli/decode.h>

namespace loom::detail {
namespace {

// Lets unique_ptr destroy the decoder on every return path.
struct DecoderFree {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
    std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return fail("cannot start the Brotli decoder");

    std::string out;
    const std::uint8_t* next_in = compressed.data();
    std::size_t avail_in = compressed.size();
    std::uint8_t buffer[16384];
    for (;;) {
        std::uint8_t* next_out = buffer;
        std::size_t avail_out = sizeof buffer;
        auto result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        // Appended before the result is looked at, because the last piece arrives together with
        // SUCCESS. With 9152 bytes of the buffer left unused, 16384 - 9152 = 7232 are added.
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                // The whole input was offered on the first turn, so a decoder asking for more has
                // met a stream cut short; empty input ends here too.
                return fail("truncated Brotli data");
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return fail(std::string("invalid Brotli data: ") +
                            BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
        }
    }
}

}  // namespace loom::detail
