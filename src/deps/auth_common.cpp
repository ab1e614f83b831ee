/*
 * Trims white space from both ends of a text and lowercases its ASCII letters. White space is
 * matched byte by byte against ASCII blanks and a fixed set of multi-byte UTF-8 sequences, so
 * nothing is decoded.
 */
#include "deps/auth_common.hpp"

#include <array>

namespace brimor {

namespace {

// Length of the white-space character starting at `i`, or 0.
std::size_t white_at(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The blank and the control bytes 0x09 through 0x0d each count as one byte.
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    static constexpr std::array<std::string_view, 19> kWide = {
        "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
        "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
        "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
        "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
    // substr stops at the end of s, so a sequence cut short by the end of the text never matches.
    for (auto w : kWide)
        if (s.substr(i, w.size()) == w) return w.size();
    return 0;
}

// Length of the white-space character ending just before `end`, or 0.
std::size_t white_before(std::string_view s, std::size_t end) {
    // Tries lengths 1 to 3 backwards, and len <= end keeps end - len in range. For example, a
    // three-byte sequence ending at 10 is found at len 3, since white_at(s, 7) answers 3.
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (white_at(s, end - len) == len) return len;
    return 0;
}

}  // namespace

std::string_view trim_white(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e) {
        auto n = white_at(text, b);
        if (n == 0) break;
        b += n;
    }
    while (e > b) {
        // Passing only the prefix up to e keeps white_at from matching a sequence that runs past
        // the current end.
        auto n = white_before(text.substr(0, e), e);
        if (n == 0) break;
        e -= n;
    }
    return text.substr(b, e - b);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte UTF-8 are 0x80 or above and stay as they are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace brimor
