#pragma once
// The strict reader every JSON text goes through, shared by the tree builders (json.cpp), so all
// of them accept and refuse the same texts with the same messages. Internal to the json module.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/text.hpp"
#include "json/json.hpp"

namespace brimor::json::detail {

// A string as it stands in the text, checked.
struct RawString {
    std::string_view raw;  // the bytes between the quotes
    bool escaped = false;  // holds an escape
};

// The characters of a checked raw string, escapes decoded.
void unescape(std::string_view raw, std::string& out);

// A double as the writers put it (see format_double): at most 32 bytes at `out`; returns the end.
char* put_double(char* out, double d);

// Eight bytes at a time: the offset of the first byte at `p` that is the quote, the back slash,
// below the space or 0x80 and above (or of the first that is not a space), or kBlock when none is.
inline constexpr std::size_t kBlock = 8;
inline std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
inline std::size_t first_string_special(const char* p) {
    return static_cast<std::size_t>(std::countr_zero(string_special_bytes(load8(p), false))) / 8;
}
inline std::size_t first_non_space(const char* p) {
    return static_cast<std::size_t>(std::countr_zero(load8(p) ^ 0x2020202020202020ULL)) / 8;
}

// A failed step returns false with its message in err_; the messages are built out of line.
template <class B>
class Parser {
public:
    using V = typename B::Value;
    explicit Parser(std::string_view t) : t_(t) {}

    Result<V> run() {
        V n;
        if (!value(n, 0)) return fail(std::move(err_));
        skip_ws();
        if (i_ < t_.size()) {
            err_peek("trailing characters");
            return fail(std::move(err_));
        }
        return n;
    }

private:
    std::string_view t_;
    B b_;
    std::size_t i_ = 0;
    std::string err_;

    // An error about the byte at i_ (or the end of input).
    [[gnu::cold, gnu::noinline]] bool err_peek(std::string_view msg) {
        err_ = at_position(msg, t_, std::min(i_ + 1, t_.size()));
        return false;
    }
    [[gnu::cold, gnu::noinline]] bool err_at(std::string_view msg, std::size_t pos) {
        err_ = at_position(msg, t_, pos);
        return false;
    }

    void skip_ws() {
        const char* t = t_.data();
        const std::size_t n = t_.size();
        std::size_t i = i_;
        while (i < n) {
            char c = t[i];
            if (c == ' ') {
                // Indentation: the spaces a block at a time.
                ++i;
                while (i + kBlock <= n) {
                    std::size_t k = first_non_space(t + i);
                    i += k;
                    if (k < kBlock) break;
                }
            } else if (c == '\n' || c == '\t' || c == '\r') {
                ++i;
            } else {
                break;
            }
        }
        i_ = i;
    }

    static std::string decoded(const RawString& s) {
        if (!s.escaped) return std::string(s.raw);
        std::string out;
        unescape(s.raw, out);
        return out;
    }

    bool value(V& n, int depth) {
        skip_ws();
        if (i_ >= t_.size()) return err_peek("EOF while parsing a value");
        std::size_t start = i_;
        char c = t_[i_];
        bool ok;
        switch (c) {
            case 'n': ok = ident("null"); b_.null(n); break;
            case 't': ok = ident("true"); b_.boolean(n, true); break;
            case 'f': ok = ident("false"); b_.boolean(n, false); break;
            case '"': {
                RawString s;
                if (!string(s)) return false;
                b_.string(n, decoded(s));
                ok = true;
                break;
            }
            case '[': ok = array(n, depth); break;
            case '{': ok = object(n, depth); break;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) ok = number(n);
                else return err_peek("expected value");
        }
        if (!ok) return false;
        b_.span(n, start, i_);
        return true;
    }

    bool ident(std::string_view word) {
        for (char w : word) {
            if (i_ >= t_.size()) return err_peek("EOF while parsing a value");
            if (t_[i_] != w) return err_peek("expected ident");
            ++i_;
        }
        return true;
    }

    bool number(V& n) {
        std::size_t s = i_;
        bool neg = false;
        if (t_[i_] == '-') {
            neg = true;
            ++i_;
        }
        auto digit = [&] { return i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9'; };
        if (!digit()) return i_ >= t_.size() ? err_peek("EOF while parsing a value") : err_peek("invalid number");
        if (t_[i_] == '0') {
            ++i_;
            if (digit()) return err_peek("invalid number");
        } else {
            while (digit()) ++i_;
        }
        bool is_float = false;
        if (i_ < t_.size() && t_[i_] == '.') {
            is_float = true;
            ++i_;
            if (!digit()) return i_ >= t_.size() ? err_peek("EOF while parsing a value") : err_peek("invalid number");
            while (digit()) ++i_;
        }
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            is_float = true;
            ++i_;
            if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
            if (!digit()) return i_ >= t_.size() ? err_peek("EOF while parsing a value") : err_peek("invalid number");
            while (digit()) ++i_;
        }
        std::string_view text = t_.substr(s, i_ - s);
        if (!is_float) {
            if (neg) {
                std::int64_t v;
                auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
                if (ec == std::errc() && p == text.data() + text.size()) {
                    b_.integer(n, v);
                    return true;
                }
            } else {
                std::uint64_t v;
                auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
                if (ec == std::errc() && p == text.data() + text.size()) {
                    b_.unsigned_integer(n, v);
                    return true;
                }
            }
        }
        double d;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (ec == std::errc::result_out_of_range) {
            // Too small for a double reads as zero of its sign; only too large is refused.
            if (leading_exponent(text) >= 0) return err_at("number out of range", i_);
            d = neg ? -0.0 : 0.0;
        } else if (ec != std::errc() || !std::isfinite(d)) {
            return err_at("number out of range", i_);
        }
        b_.floating(n, d);
        return true;
    }

    // The power of ten of the first non-zero digit of a checked number's text: 350 for 1e350 and
    // for "1", 400 zeros and "e-50"; -331 for 1e-331 and for "0.", 330 zeros and "1". It tells a
    // value too large for a double from one too small, whatever the spelling. Zero counts as too
    // small; the exponent saturates far beyond either limit.
    static std::int64_t leading_exponent(std::string_view text) {
        constexpr std::int64_t kFar = std::int64_t{1} << 40;
        auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
        std::size_t k = text.front() == '-' ? 1 : 0;
        const std::size_t int_start = k;
        while (digit(k)) ++k;
        std::int64_t first = -kFar;  // none yet
        if (text[int_start] != '0') first = static_cast<std::int64_t>(k - int_start) - 1;
        if (k < text.size() && text[k] == '.') {
            const std::size_t point = k++;
            for (; digit(k); ++k)
                if (first == -kFar && text[k] != '0') first = -static_cast<std::int64_t>(k - point);
        }
        if (first == -kFar) return -kFar;
        std::int64_t exp = 0;
        if (k < text.size()) {  // 'e' or 'E', a sign, digits
            const bool minus = text[++k] == '-';
            if (text[k] == '-' || text[k] == '+') ++k;
            for (; k < text.size(); ++k) exp = std::min(exp * 10 + (text[k] - '0'), kFar);
            if (minus) exp = -exp;
        }
        return first + exp;
    }

    bool hex4(std::uint32_t& v) {
        v = 0;
        for (int k = 0; k < 4; ++k) {
            if (i_ >= t_.size()) return err_peek("EOF while parsing a string");
            char c = t_[i_];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return err_peek("invalid escape");
            v = v * 16 + static_cast<std::uint32_t>(d);
            ++i_;
        }
        return true;
    }

    // Checks the string at the opening quote; decodes nothing. Invalid UTF-8 is reported at the
    // first non-ASCII byte after the string's start or its last escape, before anything else
    // that ends that stretch.
    bool string(RawString& out) {
        const char* t = t_.data();
        const std::size_t n = t_.size();
        std::size_t i = i_ + 1;  // a local: the stores below cannot then touch it
        const std::size_t open = i;
        std::size_t first_high = std::string_view::npos;
        bool escaped = false;
        auto error = [&](std::string_view msg) {
            i_ = i;
            return err_peek(msg);
        };
        while (true) {
            // Plain ASCII a block at a time.
            while (i + kBlock <= n) {
                std::size_t k = first_string_special(t + i);
                i += k;
                if (k < kBlock) break;
            }
            if (i >= n) return error("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(t[i]);
            if (c == '"') {
                out = {t_.substr(open, i - open), escaped};
                i_ = i + 1;
                return true;
            }
            if (c == '\\') {
                ++i;
                if (i >= n) return error("EOF while parsing a string");
                switch (t[i]) {
                    case '"':
                    case '\\':
                    case 'b':
                    case 'f':
                    case 'n':
                    case 'r':
                    case 't':
                    case '/': ++i; break;
                    case 'u': {
                        i_ = ++i;
                        if (!unicode_escape()) return false;
                        i = i_;
                        break;
                    }
                    default: return error("invalid escape");
                }
                escaped = true;
                first_high = std::string_view::npos;
                continue;
            }
            if (c >= 0x80) {
                if (first_high == std::string_view::npos) first_high = i;
                auto len = utf8_char_len(t_, i);
                if (len == 0) return err_at("invalid unicode code point", first_high + 1);
                i += len;
                continue;
            }
            if (c < 0x20) return error("control character (\\u0000-\\u001F) found while parsing a string");
            ++i;  // a plain byte in the last block
        }
    }

    // The hex digits at i_ and, for a leading surrogate, the trailing one's escape.
    bool unicode_escape() {
        const char* t = t_.data();
        const std::size_t n = t_.size();
        std::uint32_t v;
        if (!hex4(v)) return false;
        if (v >= 0xDC00 && v <= 0xDFFF) return err_at("lone leading surrogate in hex escape", i_);
        if (v >= 0xD800 && v <= 0xDBFF) {
            if (i_ + 1 >= n || t[i_] != '\\' || t[i_ + 1] != 'u') {
                if (i_ >= n) return err_peek("EOF while parsing a string");
                return err_at("unexpected end of hex escape", i_);
            }
            i_ += 2;
            std::uint32_t lo;
            if (!hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return err_at("lone leading surrogate in hex escape", i_);
        }
        return true;
    }

    bool array(V& n, int depth) {
        if (depth + 1 > kMaxDepth) return err_peek("recursion limit exceeded");
        b_.array(n);
        ++i_;
        skip_ws();
        if (i_ >= t_.size()) return err_peek("EOF while parsing a list");
        if (t_[i_] == ']') {
            ++i_;
            return true;
        }
        while (true) {
            V item;
            if (!value(item, depth + 1)) return false;
            b_.push(n, std::move(item));
            skip_ws();
            if (i_ >= t_.size()) return err_peek("EOF while parsing a list");
            char c = t_[i_];
            if (c == ']') {
                ++i_;
                return true;
            }
            if (c != ',') return err_peek("expected `,` or `]`");
            ++i_;
            skip_ws();
            if (i_ < t_.size() && t_[i_] == ']') return err_peek("trailing comma");
        }
    }

    bool object(V& n, int depth) {
        if (depth + 1 > kMaxDepth) return err_peek("recursion limit exceeded");
        b_.object(n);
        ++i_;
        skip_ws();
        if (i_ >= t_.size()) return err_peek("EOF while parsing an object");
        if (t_[i_] == '}') {
            ++i_;
            return true;
        }
        while (true) {
            skip_ws();
            if (i_ >= t_.size()) return err_peek("EOF while parsing an object");
            if (t_[i_] != '"') return err_peek("key must be a string");
            RawString key;
            if (!string(key)) return false;
            std::size_t key_end = i_;
            skip_ws();
            if (i_ >= t_.size()) return err_peek("EOF while parsing an object");
            if (t_[i_] != ':') return err_peek("expected `:`");
            ++i_;
            V v;
            if (!value(v, depth + 1)) return false;
            b_.member(n, decoded(key), key_end, std::move(v));
            skip_ws();
            if (i_ >= t_.size()) return err_peek("EOF while parsing an object");
            char c = t_[i_];
            if (c == '}') {
                ++i_;
                return true;
            }
            if (c != ',') return err_peek("expected `,` or `}`");
            ++i_;
            skip_ws();
            if (i_ < t_.size() && t_[i_] == '}') return err_peek("trailing comma");
        }
    }
};

}  // namespace brimor::json::detail
