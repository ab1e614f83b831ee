// Full case mapping comes from ICU, which carries the Unicode tables (SpecialCasing included).
// The root locale keeps the result the same on every machine, whatever its language.
#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <memory>

#include "base/result.hpp"
#include "base/text.hpp"
#include "os/text.hpp"

namespace brimor::os {

std::string unicode_lowercase(std::string_view utf8) {
    // ICU reads ill-formed input as U+FFFD too, but make it explicit and independent of ICU.
    const std::string in = is_valid_utf8(utf8) ? std::string(utf8) : lossy_utf8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
    if (U_FAILURE(status)) fatal("ICU case map unavailable");
    // Lowercasing grows UTF-8 text by at most a factor of three; one retry covers any
    // estimate ICU reports back.
    std::string out(in.size() * 3 + 1, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), in.data(),
                                         static_cast<int32_t>(in.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(n) + 1);
            continue;
        }
        if (U_FAILURE(status)) fatal("ICU lowercasing failed");
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    fatal("ICU lowercasing failed");
}

}  // namespace brimor::os
