// Full Unicode lowercase from the system's case tables: LCMapStringEx with the invariant locale
// gives the simple mappings; the two mappings beyond them that hold in every language are added
// here: "İ" (U+0130) becomes "i" and a combining dot above, and a capital sigma at the end of a
// word becomes the final form "ς". (ICU, which the POSIX side uses, ships with Windows only
// from Windows 10 1903 on and not with Wine, so the result here must not depend on it.)
#include "os/text.hpp"

#include <vector>

#include "base/text.hpp"
#include "os/win32/text_win32.hpp"

namespace brimor::os {

namespace {

bool is_high(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// One character (one or two UTF-16 units) lowered by the system.
std::wstring map_lower(std::wstring_view ch) {
    wchar_t buf[8];
    int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, ch.data(), static_cast<int>(ch.size()), buf, 8,
                            nullptr, nullptr, 0);
    return n > 0 ? std::wstring(buf, static_cast<std::size_t>(n)) : std::wstring(ch);
}

std::wstring map_upper(std::wstring_view ch) {
    wchar_t buf[8];
    int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, ch.data(), static_cast<int>(ch.size()), buf, 8,
                            nullptr, nullptr, 0);
    return n > 0 ? std::wstring(buf, static_cast<std::size_t>(n)) : std::wstring(ch);
}

// Cased: a character with a case of its own (one of the two mappings changes it).
bool is_cased(std::wstring_view ch) { return map_lower(ch) != ch || map_upper(ch) != ch; }

// Case-ignorable, as far as the final-sigma rule needs it: combining marks, apostrophes, the
// soft hyphen and the middle dot.
bool is_case_ignorable(std::wstring_view ch) {
    if (ch.size() != 1) return false;
    wchar_t c = ch[0];
    if (c == L'\'' || c == 0x2019 || c == 0x00AD || c == 0x00B7 || c == 0x2027 || c == L'.' || c == L':') return true;
    WORD type = 0;
    return ::GetStringTypeW(CT_CTYPE3, &c, 1, &type) && (type & C3_NONSPACING);
}

}  // namespace

std::string unicode_lowercase(std::string_view utf8) {
    const std::string in = is_valid_utf8(utf8) ? std::string(utf8) : lossy_utf8(utf8);
    auto wide = win32::to_wide(in, kInvalidUtf8Stream);
    if (!wide) return in;  // cannot happen: `in` is valid UTF-8
    // The text as characters: one or two UTF-16 units each.
    std::vector<std::wstring_view> chars;
    for (std::size_t i = 0; i < wide->size();) {
        std::size_t n = is_high((*wide)[i]) && i + 1 < wide->size() ? 2 : 1;
        chars.emplace_back(wide->data() + i, n);
        i += n;
    }
    auto cased_beside = [&](std::size_t i, int step) {
        for (std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) + step; k >= 0 && k < static_cast<std::ptrdiff_t>(chars.size());
             k += step) {
            if (is_case_ignorable(chars[static_cast<std::size_t>(k)])) continue;
            return is_cased(chars[static_cast<std::size_t>(k)]);
        }
        return false;
    };
    std::wstring out;
    out.reserve(wide->size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const auto ch = chars[i];
        if (ch.size() == 1 && ch[0] == 0x0130) {
            out += L"i\x0307";
        } else if (ch.size() == 1 && ch[0] == 0x03A3) {
            out += cased_beside(i, -1) && !cased_beside(i, +1) ? L'\x03C2' : L'\x03C3';
        } else if (ch.size() == 1 && (ch[0] == 0x212A || ch[0] == 0x212B || ch[0] == 0x2126)) {
            // KELVIN, ANGSTROM and OHM SIGN lower to "k", "å" and "ω"; not every case table
            // (Wine's) has these three.
            out += ch[0] == 0x212A ? L'k' : ch[0] == 0x212B ? L'\x00E5' : L'\x03C9';
        } else {
            out += map_lower(ch);
        }
    }
    return win32::from_wide(out);
}

}  // namespace brimor::os
