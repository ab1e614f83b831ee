/*
 * UTF-8 validation, lossy repair and Unicode white-space trimming, built on utf8_char_len as the
 * single decoder of one character. is_valid_utf8 skips runs of ASCII eight bytes at a time and
 * hands every other position to utf8_char_len. lossy_utf8 uses it to choose between copying a
 * character and emitting a replacement. trim_white walks in from both ends through the file-local
 * white_at and white_before.
 */
#include "base/text.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace brimor {

namespace {

// Length of the white-space character starting at `i`, or 0.
std::size_t white_at(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // ASCII space and the controls from tab to carriage return are one byte each.
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    static constexpr std::array<std::string_view, 19> kWide = {
        "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
        "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
        "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
        "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
    // Each table entry is a whole UTF-8 sequence; substr clips at the end of `s`, so a truncated
    // tail never matches.
    for (auto w : kWide)
        if (s.substr(i, w.size()) == w) return w.size();
    return 0;
}

// Length of the white-space character ending just before `end`, or 0.
std::size_t white_before(std::string_view s, std::size_t end) {
    // Tries each length a white-space character can have (1 to 3 bytes) and accepts one only when
    // the character found there ends exactly at `end`.
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (white_at(s, end - len) == len) return len;
    return 0;
}

}  // namespace

std::size_t utf8_char_len(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    std::uint32_t cp;
    // The lead byte fixes the length and its payload bits; a continuation byte, or a byte from
    // 0xF8 up, starts no character.
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is invalid.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms are rejected: "\xC0\x80" decodes to 0, which is below 0x80, so it returns 0.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;
    // Surrogates and values above the Unicode range are not characters.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // Eight ASCII bytes at a time: logs and configurations are mostly ASCII.
        while (i + 8 <= s.size()) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            // Any byte with its top bit set ends the fast path; utf8_char_len then checks that one
            // character.
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        // The fast path can consume the whole rest of the text.
        if (i == s.size()) break;
        auto n = utf8_char_len(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto n = utf8_char_len(s, i);
        // For "\xE2\x82", the 3-byte lead has only 2 bytes, so it gives 0; the loop then swallows
        // the 0x82 as well, which starts no character, so the output holds one replacement, not
        // two.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Skip the maximal invalid prefix one byte at a time, as most decoders do.
            ++i;
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && utf8_char_len(s, i) == 0) ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string_view trim_white(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e) {
        auto n = white_at(text, b);
        if (n == 0) break;
        b += n;
    }
    while (e > b) {
        // The substring keeps each lookup within the part not yet trimmed.
        auto n = white_before(text.substr(0, e), e);
        if (n == 0) break;
        e -= n;
    }
    return text.substr(b, e - b);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    // Different byte lengths can never match, because case folding here changes no length.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace brimor
