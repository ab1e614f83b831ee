#pragma once
// The strict reader every JSON text goes through, shared by the tree builders (json.cpp) and the
// document (document.cpp), so all of them accept and refuse the same texts with the same messages.
// Internal to the json module.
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
    std::string_view raw;   // the bytes between the quotes
    bool escaped = false;   // holds an escape
    bool canonical = true;  // each escape is the one the writers put for its character
};

// The characters of a checked raw string, escapes decoded.
void unescape(std::string_view raw, std::string& out);

// The writers' quoted form of `s`; false when it is not valid UTF-8.
bool append_quoted(std::string& out, std::string_view s);

// A double as the writers put it (see format_double): at most 32 bytes at `out`; returns the end.
char* put_double(char* out, double d);

// A builder gets the raw strings (kRawStrings) or decoded ones.
template <class B>
concept TakesRawStrings = requires { requires B::kRawStrings; };

template <class B>
class Parser {
public:
    using V = typename B::Value;
    explicit Parser(std::string_view t, B b = {}) : t_(t), b_(b) {}

    Result<V> run() {
        V n;
        if (auto r = value(n, 0); !r) return fail(r.error());
        skip_ws();
        if (i_ < t_.size()) return err_peek("trailing characters");
        return n;
    }

private:
    std::string_view t_;
    B b_;
    std::size_t i_ = 0;

    static std::uint64_t load8(const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }

    // An error about the byte at i_ (or the end of input).
    std::unexpected<std::string> err_peek(std::string_view msg) const {
        return fail(at_position(msg, t_, std::min(i_ + 1, t_.size())));
    }
    std::unexpected<std::string> err_at(std::string_view msg, std::size_t pos) const {
        return fail(at_position(msg, t_, pos));
    }

    void skip_ws() {
        const char* t = t_.data();
        const std::size_t n = t_.size();
        std::size_t i = i_;
        while (i < n) {
            char c = t[i];
            if (c == ' ') {
                // Indentation: the spaces eight at a time.
                ++i;
                while (i + 8 <= n) {
                    std::uint64_t other = load8(t + i) ^ 0x2020202020202020ULL;
                    if (other) {
                        i += static_cast<std::size_t>(std::countr_zero(other)) / 8;
                        break;
                    }
                    i += 8;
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

    Status value(V& n, int depth) {
        skip_ws();
        if (i_ >= t_.size()) return err_peek("EOF while parsing a value");
        std::size_t start = i_;
        char c = t_[i_];
        Status r;
        switch (c) {
            case 'n': r = ident("null"); b_.null(n); break;
            case 't': r = ident("true"); b_.boolean(n, true); break;
            case 'f': r = ident("false"); b_.boolean(n, false); break;
            case '"': {
                RawString s;
                r = string(s);
                if (!r) return r;
                if constexpr (TakesRawStrings<B>) b_.string(n, s);
                else b_.string(n, decoded(s));
                break;
            }
            case '[': r = array(n, depth); break;
            case '{': r = object(n, depth); break;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) r = number(n);
                else return err_peek("expected value");
        }
        if (!r) return r;
        b_.span(n, start, i_);
        return {};
    }

    Status ident(std::string_view word) {
        for (char w : word) {
            if (i_ >= t_.size()) return err_peek("EOF while parsing a value");
            if (t_[i_] != w) return err_peek("expected ident");
            ++i_;
        }
        return {};
    }

    Status number(V& n) {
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
                    return {};
                }
            } else {
                std::uint64_t v;
                auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
                if (ec == std::errc() && p == text.data() + text.size()) {
                    b_.unsigned_integer(n, v);
                    return {};
                }
            }
        }
        double d;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; only overflow is out of range.
            bool tiny = false;
            auto epos = text.find_first_of("eE");
            if (epos != std::string_view::npos && epos + 1 < text.size() && text[epos + 1] == '-') tiny = true;
            if (!tiny) return err_at("number out of range", i_);
            d = neg ? -0.0 : 0.0;
        } else if (ec != std::errc() || !std::isfinite(d)) {
            return err_at("number out of range", i_);
        }
        b_.floating(n, d);
        return {};
    }

    Result<std::uint32_t> hex4() {
        std::uint32_t v = 0;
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
        return v;
    }

    // Checks the string at the opening quote; decodes nothing. Invalid UTF-8 is reported at the
    // first non-ASCII byte after the string's start or its last escape, before anything else
    // that ends that stretch.
    Status string(RawString& out) {
        static constexpr char kHex[] = "0123456789abcdef";
        const char* t = t_.data();
        const std::size_t n = t_.size();
        std::size_t i = i_ + 1;  // a local: the stores below cannot then touch it
        const std::size_t open = i;
        std::size_t first_high = std::string_view::npos;
        bool escaped = false, canonical = true;
        auto error = [&](std::string_view msg) {
            i_ = i;
            return err_peek(msg);
        };
        while (true) {
            // Plain ASCII eight bytes at a time.
            while (i + 8 <= n) {
                std::uint64_t special = string_special_bytes(load8(t + i), false);
                if (special) {
                    i += static_cast<std::size_t>(std::countr_zero(special)) / 8;
                    break;
                }
                i += 8;
            }
            if (i >= n) return error("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(t[i]);
            if (c == '"') {
                out = {t_.substr(open, i - open), escaped, canonical};
                i_ = i + 1;
                return {};
            }
            if (c >= 0x80) {
                if (first_high == std::string_view::npos) first_high = i;
                auto len = utf8_char_len(t_, i);
                if (len == 0) return err_at("invalid unicode code point", first_high + 1);
                i += len;
                continue;
            }
            if (c < 0x20) return error("control character (\\u0000-\\u001F) found while parsing a string");
            if (c != '\\') {
                ++i;
                continue;
            }
            ++i;
            if (i >= n) return error("EOF while parsing a string");
            switch (t[i]) {
                case '"':
                case '\\':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't': ++i; break;
                case '/': canonical = false; ++i; break;
                case 'u': {
                    const std::size_t digits = ++i;
                    i_ = i;
                    auto cp = hex4();
                    if (!cp) return fail(cp.error());
                    std::uint32_t v = *cp;
                    if (v >= 0xDC00 && v <= 0xDFFF) return err_at("lone leading surrogate in hex escape", i_);
                    if (v >= 0xD800 && v <= 0xDBFF) {
                        if (i_ + 1 >= n || t[i_] != '\\' || t[i_ + 1] != 'u') {
                            if (i_ >= n) return err_peek("EOF while parsing a string");
                            return err_at("unexpected end of hex escape", i_);
                        }
                        i_ += 2;
                        auto lo = hex4();
                        if (!lo) return fail(lo.error());
                        if (*lo < 0xDC00 || *lo > 0xDFFF) return err_at("lone leading surrogate in hex escape", i_);
                        canonical = false;
                    } else {
                        // The writers escape only control characters this way, in lower case, and
                        // those with a short form by it.
                        const bool short_form = v == '\b' || v == '\f' || v == '\n' || v == '\r' || v == '\t';
                        if (v >= 0x20 || short_form || t[digits] != '0' || t[digits + 1] != '0' ||
                            t[digits + 2] != kHex[v >> 4] || t[digits + 3] != kHex[v & 0xF])
                            canonical = false;
                    }
                    i = i_;
                    break;
                }
                default: return error("invalid escape");
            }
            escaped = true;
            first_high = std::string_view::npos;
        }
    }

    Status array(V& n, int depth) {
        if (depth + 1 > kMaxDepth) return err_peek("recursion limit exceeded");
        b_.array(n);
        ++i_;
        skip_ws();
        if (i_ >= t_.size()) return err_peek("EOF while parsing a list");
        if (t_[i_] == ']') {
            ++i_;
            return {};
        }
        while (true) {
            V item;
            if (auto r = value(item, depth + 1); !r) return r;
            b_.push(n, std::move(item));
            skip_ws();
            if (i_ >= t_.size()) return err_peek("EOF while parsing a list");
            char c = t_[i_];
            if (c == ']') {
                ++i_;
                return {};
            }
            if (c != ',') return err_peek("expected `,` or `]`");
            ++i_;
            skip_ws();
            if (i_ < t_.size() && t_[i_] == ']') return err_peek("trailing comma");
        }
    }

    Status object(V& n, int depth) {
        if (depth + 1 > kMaxDepth) return err_peek("recursion limit exceeded");
        b_.object(n);
        ++i_;
        skip_ws();
        if (i_ >= t_.size()) return err_peek("EOF while parsing an object");
        if (t_[i_] == '}') {
            ++i_;
            return {};
        }
        while (true) {
            skip_ws();
            if (i_ >= t_.size()) return err_peek("EOF while parsing an object");
            if (t_[i_] != '"') return err_peek("key must be a string");
            RawString key;
            if (auto r = string(key); !r) return r;
            std::size_t key_end = i_;
            skip_ws();
            if (i_ >= t_.size()) return err_peek("EOF while parsing an object");
            if (t_[i_] != ':') return err_peek("expected `:`");
            ++i_;
            V v;
            if (auto r = value(v, depth + 1); !r) return r;
            if constexpr (TakesRawStrings<B>) b_.member(n, key, key_end, std::move(v));
            else b_.member(n, decoded(key), key_end, std::move(v));
            skip_ws();
            if (i_ >= t_.size()) return err_peek("EOF while parsing an object");
            char c = t_[i_];
            if (c == '}') {
                ++i_;
                return {};
            }
            if (c != ',') return err_peek("expected `,` or `}`");
            ++i_;
            skip_ws();
            if (i_ < t_.size() && t_[i_] == '}') return err_peek("trailing comma");
        }
    }
};

}  // namespace brimor::json::detail
