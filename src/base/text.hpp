#pragma once
// Text helpers: UTF-8 checks and decoding, Unicode trimming, ASCII case and classes.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace brimor {

inline constexpr const char* kInvalidUtf8Stream = "stream did not contain valid UTF-8";
inline constexpr const char* kInvalidUtf8Path = "path contains invalid UTF-8 characters";

bool is_valid_utf8(std::string_view bytes);
// The top bit of each byte of `w` (eight bytes loaded from memory: on our little-endian targets
// the first is the lowest) that is below the space, 0x80 or above, the quote or the back slash
// (or DEL when `del_escaped`). Only the lowest bit set is exact; bits above it may be false.
inline std::uint64_t string_special_bytes(std::uint64_t w, bool del_escaped) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    auto has_zero = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
    std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
    std::uint64_t special = has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\'));
    if (del_escaped) special |= has_zero(w ^ (ones * 0x7F));
    return (w & highs) | below_space | special;
}
// Whether the eight bytes at p are the bytes a string writer copies as they are, eight at a time.
inline bool eight_plain_string_bytes(const char* p, bool del_escaped) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return string_special_bytes(w, del_escaped) == 0;
}
// Length of the valid UTF-8 character at bytes[i] (1 to 4), or 0 when none starts there.
std::size_t utf8_char_len(std::string_view bytes, std::size_t i);
// UTF-8 decoding with U+FFFD for invalid sequences.
std::string lossy_utf8(std::string_view bytes);

// Removes Unicode white space at both ends of UTF-8 text.
std::string_view trim_white(std::string_view text);

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
// ASCII letters lowered; other bytes kept.
std::string ascii_lower(std::string_view text);
// Equal when ASCII letters are compared without case; other bytes must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace brimor
