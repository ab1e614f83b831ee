#include "json/json.hpp"

#include <cstdint>

#include "base/text.hpp"

// The one string escaper. A file of its own: inside json.cpp the compiler leaves the string
// appends of its loop out of line, which cost a fifth of the time of a log's script literal.
namespace brimor::json {

namespace {

template <Quoting Q>
bool quote(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    constexpr bool ascii = Q == Quoting::Ascii;
    auto u = [&](std::uint32_t v) {
        char e[6] = {'\\', 'u', kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
        out.append(e, sizeof e);
    };
    out += '"';
    std::size_t run = 0, i = 0;  // s[run, i) is still to be copied as it is
    while (i < s.size()) {
        // Fast path over eight bytes at once; the bytewise tests below decide whatever it does not
        // accept.
        if (i + 8 <= s.size() && eight_plain_string_bytes(s.data() + i, ascii)) {
            i += 8;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < (ascii ? 0x7F : 0x80) && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if constexpr (Q == Quoting::Message) {
            if (c != '"' && c != '\\' && c != '\n' && c != '\r' && c != '\t') {
                ++i;
                continue;
            }
        } else if (c >= 0x80) {
            auto n = utf8_char_len(s, i);
            // Invalid UTF-8 ends the call with false, and out keeps the quote and the bytes
            // appended so far.
            if (n == 0) return false;
            if constexpr (ascii) {
                out.append(s.data() + run, i - run);
                // Keeps the payload bits of the lead byte: 0x1F for n 2, 0x0F for n 3, 0x07 for n
                // 4.
                std::uint32_t cp = c & (0xFF >> (n + 1));
                for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
                if (cp <= 0xFFFF) {
                    u(cp);
                } else {
                    u(0xD7C0 + (cp >> 10));
                    u(0xDC00 + (cp & 0x3FF));
                }
                run = i + n;
            }
            i += n;
            continue;
        }
        out.append(s.data() + run, i - run);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: u(c);
        }
        run = ++i;
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
    return true;
}

}  // namespace

bool append_quoted(std::string& out, std::string_view s, Quoting how) {
    switch (how) {
        case Quoting::Json: return quote<Quoting::Json>(out, s);
        case Quoting::Ascii: return quote<Quoting::Ascii>(out, s);
        case Quoting::Message: return quote<Quoting::Message>(out, s);
    }
    return false;
}

}  // namespace brimor::json
