/*
 * Compresses and decompresses whole in-memory buffers with Brotli's streaming API, handing over
 * all input at once and draining output through a 64 KiB stack buffer into a growing string. The
 * deleters below own the encoder and decoder states, so every return path frees them. Compression
 * failures are fatal, while decompression failures come back as error results.
 */
#include "net/brotli.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <memory>

namespace brimor::net {

namespace {

struct EncoderFree {
    void operator()(BrotliEncoderState* s) const { BrotliEncoderDestroyInstance(s); }
};
struct DecoderFree {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

std::string brotli_compress(std::string_view bytes, int quality) {
    // For example, 20 becomes 11 and -3 becomes 0.
    quality = std::clamp(quality, BROTLI_MIN_QUALITY, BROTLI_MAX_QUALITY);
    // The streaming encoder has no input size limit, unlike BrotliEncoderCompress's bound.
    std::unique_ptr<BrotliEncoderState, EncoderFree> enc(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
    if (!enc) fatal("Out of memory for the Brotli encoder");
    BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_QUALITY, static_cast<uint32_t>(quality));
    // The hint is a 32-bit parameter, so inputs over 1 GiB are hinted as exactly 1 GiB.
    BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_SIZE_HINT,
                              static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), 1u << 30)));

    std::string out;
    size_t avail_in = bytes.size();
    auto* next_in = reinterpret_cast<const uint8_t*>(bytes.data());
    uint8_t buf[64 * 1024];
    for (;;) {
        size_t avail_out = sizeof buf;
        uint8_t* next_out = buf;
        // FINISH is passed on every call because all input is already available. Each call fills
        // at most one buffer, so the loop repeats until the encoder reports the stream finished.
        if (!BrotliEncoderCompressStream(enc.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in, &avail_out,
                                         &next_out, nullptr))
            fatal("Brotli encoder failed");
        out.append(reinterpret_cast<const char*>(buf), sizeof buf - avail_out);
        if (BrotliEncoderIsFinished(enc.get())) return out;
    }
}

Result<std::string> brotli_decompress(std::string_view compressed) {
    std::unique_ptr<BrotliDecoderState, DecoderFree> dec(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!dec) return fail("Out of memory for the Brotli decoder.");

    std::string out;
    size_t avail_in = compressed.size();
    auto* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
    uint8_t buf[64 * 1024];
    for (;;) {
        size_t avail_out = sizeof buf;
        uint8_t* next_out = buf;
        BrotliDecoderResult r =
            BrotliDecoderDecompressStream(dec.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        // The output is appended before the result is checked because NEEDS_MORE_OUTPUT returns a
        // full buffer, and the next call overwrites that buffer.
        out.append(reinterpret_cast<const char*>(buf), sizeof buf - avail_out);
        switch (r) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (avail_in != 0) return fail("Unexpected data after the end of the Brotli stream.");
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            continue;
        // All input was handed over on the first call, so a request for more input means the
        // stream ends early.
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            return fail("Truncated Brotli stream.");
        case BROTLI_DECODER_RESULT_ERROR:
        default:
            return fail(std::string("Damaged Brotli stream: ") +
                        BrotliDecoderErrorString(BrotliDecoderGetErrorCode(dec.get())));
        }
    }
}

}  // namespace brimor::net
