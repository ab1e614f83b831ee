#include "json/json.hpp"

#include <charconv>
#include <cmath>

#include "base/text.hpp"

namespace brimor::json {

std::string at_position(std::string_view message, std::string_view text, std::size_t pos) {
    if (pos > text.size()) pos = text.size();
    std::size_t line = 1, line_start = 0;
    for (std::size_t k = 0; k < pos; ++k) {
        if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    return std::string(message) + " at line " + std::to_string(line) + " column " + std::to_string(pos - line_start);
}

namespace {

// Builds positioned nodes that keep repeated keys.
struct NodeBuilder {
    using Value = Node;
    static void null(Node& n) { n.kind = Node::Kind::Null; }
    static void boolean(Node& n, bool b) { n.kind = Node::Kind::Bool; n.b = b; }
    static void integer(Node& n, std::int64_t i) { n.kind = Node::Kind::Int; n.i = i; }
    static void unsigned_integer(Node& n, std::uint64_t u) { n.kind = Node::Kind::UInt; n.u = u; }
    static void floating(Node& n, double d) { n.kind = Node::Kind::Float; n.d = d; }
    static void string(Node& n, std::string&& s) { n.kind = Node::Kind::String; n.s = std::move(s); }
    static void array(Node& n) { n.kind = Node::Kind::Array; }
    static void push(Node& n, Node&& item) { n.items.push_back(std::move(item)); }
    static void object(Node& n) { n.kind = Node::Kind::Object; }
    static void member(Node& n, std::string&& key, std::size_t key_end, Node&& v) {
        n.members.push_back(Node::Member{std::move(key), key_end, std::move(v)});
    }
    static void span(Node& n, std::size_t start, std::size_t end) { n.start = start; n.end = end; }
};

// Builds sorted generic trees directly; a repeated key keeps its last value.
struct JsonBuilder {
    using Value = Json;
    static void null(Json& j) { j = nullptr; }
    static void boolean(Json& j, bool b) { j = b; }
    static void integer(Json& j, std::int64_t i) { j = i; }
    static void unsigned_integer(Json& j, std::uint64_t u) { j = u; }
    static void floating(Json& j, double d) { j = d; }
    static void string(Json& j, std::string&& s) { j = std::move(s); }
    static void array(Json& j) { j = Json::array(); }
    static void push(Json& j, Json&& item) { j.push_back(std::move(item)); }
    static void object(Json& j) { j = Json::object(); }
    static void member(Json& j, std::string&& key, std::size_t, Json&& v) { j[std::move(key)] = std::move(v); }
    static void span(Json&, std::size_t, std::size_t) {}
};

template <class B>
class Parser {
public:
    using V = typename B::Value;
    explicit Parser(std::string_view t) : t_(t) {}

    Result<V> run() {
        V n;
        if (auto r = value(n, 0); !r) return fail(r.error());
        skip_ws();
        if (i_ < t_.size()) return err_peek("trailing characters");
        return n;
    }

private:
    std::string_view t_;
    std::size_t i_ = 0;

    // An error about the byte at i_ (or the end of input).
    std::unexpected<std::string> err_peek(std::string_view msg) const {
        return fail(at_position(msg, t_, std::min(i_ + 1, t_.size())));
    }
    std::unexpected<std::string> err_at(std::string_view msg, std::size_t pos) const {
        return fail(at_position(msg, t_, pos));
    }

    void skip_ws() {
        while (i_ < t_.size()) {
            char c = t_[i_];
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') ++i_;
            else break;
        }
    }

    Status value(V& n, int depth) {
        skip_ws();
        if (i_ >= t_.size()) return err_peek("EOF while parsing a value");
        std::size_t start = i_;
        char c = t_[i_];
        Status r;
        switch (c) {
            case 'n': r = ident("null"); B::null(n); break;
            case 't': r = ident("true"); B::boolean(n, true); break;
            case 'f': r = ident("false"); B::boolean(n, false); break;
            case '"': {
                std::string s;
                r = string(s);
                B::string(n, std::move(s));
                break;
            }
            case '[': r = array(n, depth); break;
            case '{': r = object(n, depth); break;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) r = number(n);
                else return err_peek("expected value");
        }
        if (!r) return r;
        B::span(n, start, i_);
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
                    B::integer(n, v);
                    return {};
                }
            } else {
                std::uint64_t v;
                auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
                if (ec == std::errc() && p == text.data() + text.size()) {
                    B::unsigned_integer(n, v);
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
        B::floating(n, d);
        return {};
    }

    static void put_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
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

    Status string(std::string& out) {
        ++i_;  // opening quote
        std::size_t run = i_;
        while (true) {
            // Copy plain bytes in runs; they are checked as UTF-8 once per run.
            while (i_ < t_.size()) {
                unsigned char c = static_cast<unsigned char>(t_[i_]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++i_;
            }
            std::string_view plain = t_.substr(run, i_ - run);
            if (!is_valid_utf8(plain)) {
                // Find the first bad byte for the position.
                std::size_t k = run;
                while (k < i_ && is_valid_utf8(t_.substr(run, k - run + 1))) ++k;
                std::size_t save = i_;
                i_ = k;
                auto e = err_peek("invalid unicode code point");
                i_ = save;
                return e;
            }
            out.append(plain);
            if (i_ >= t_.size()) return err_peek("EOF while parsing a string");
            char c = t_[i_];
            if (c == '"') {
                ++i_;
                return {};
            }
            if (c != '\\') return err_peek("control character (\\u0000-\\u001F) found while parsing a string");
            ++i_;
            if (i_ >= t_.size()) return err_peek("EOF while parsing a string");
            char e = t_[i_];
            switch (e) {
                case '"': out += '"'; ++i_; break;
                case '\\': out += '\\'; ++i_; break;
                case '/': out += '/'; ++i_; break;
                case 'b': out += '\b'; ++i_; break;
                case 'f': out += '\f'; ++i_; break;
                case 'n': out += '\n'; ++i_; break;
                case 'r': out += '\r'; ++i_; break;
                case 't': out += '\t'; ++i_; break;
                case 'u': {
                    ++i_;
                    auto cp = hex4();
                    if (!cp) return fail(cp.error());
                    std::uint32_t v = *cp;
                    if (v >= 0xDC00 && v <= 0xDFFF) return err_at("lone leading surrogate in hex escape", i_);
                    if (v >= 0xD800 && v <= 0xDBFF) {
                        if (i_ + 1 >= t_.size() || t_[i_] != '\\' || t_[i_ + 1] != 'u') {
                            if (i_ >= t_.size()) return err_peek("EOF while parsing a string");
                            return err_at("unexpected end of hex escape", i_);
                        }
                        i_ += 2;
                        auto lo = hex4();
                        if (!lo) return fail(lo.error());
                        if (*lo < 0xDC00 || *lo > 0xDFFF) return err_at("lone leading surrogate in hex escape", i_);
                        v = 0x10000 + ((v - 0xD800) << 10) + (*lo - 0xDC00);
                    }
                    put_utf8(out, v);
                    break;
                }
                default: return err_peek("invalid escape");
            }
            run = i_;
        }
    }

    Status array(V& n, int depth) {
        if (depth + 1 > kMaxDepth) return err_peek("recursion limit exceeded");
        B::array(n);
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
            B::push(n, std::move(item));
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
        B::object(n);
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
            std::string key;
            if (auto r = string(key); !r) return r;
            std::size_t key_end = i_;
            skip_ws();
            if (i_ >= t_.size()) return err_peek("EOF while parsing an object");
            if (t_[i_] != ':') return err_peek("expected `:`");
            ++i_;
            V v;
            if (auto r = value(v, depth + 1); !r) return r;
            B::member(n, std::move(key), key_end, std::move(v));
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

template <class J>
J to_json_t(const Node& n) {
    switch (n.kind) {
        case Node::Kind::Null: return J(nullptr);
        case Node::Kind::Bool: return J(n.b);
        case Node::Kind::Int: return J(n.i);
        case Node::Kind::UInt: return J(n.u);
        case Node::Kind::Float: return J(n.d);
        case Node::Kind::String: return J(n.s);
        case Node::Kind::Array: {
            J a = J::array();
            for (auto& it : n.items) a.push_back(to_json_t<J>(it));
            return a;
        }
        case Node::Kind::Object: {
            J o = J::object();
            for (auto& m : n.members) o[m.key] = to_json_t<J>(m.value);
            return o;
        }
    }
    return J(nullptr);
}

template <class J>
Node from_json_t(const J& v) {
    Node n;
    switch (v.type()) {
        case nlohmann::json::value_t::null: n.kind = Node::Kind::Null; break;
        case nlohmann::json::value_t::boolean: n.kind = Node::Kind::Bool; n.b = v.template get<bool>(); break;
        case nlohmann::json::value_t::number_integer:
            if (v.template get<std::int64_t>() >= 0) {
                n.kind = Node::Kind::UInt;
                n.u = static_cast<std::uint64_t>(v.template get<std::int64_t>());
            } else {
                n.kind = Node::Kind::Int;
                n.i = v.template get<std::int64_t>();
            }
            break;
        case nlohmann::json::value_t::number_unsigned: n.kind = Node::Kind::UInt; n.u = v.template get<std::uint64_t>(); break;
        case nlohmann::json::value_t::number_float: n.kind = Node::Kind::Float; n.d = v.template get<double>(); break;
        case nlohmann::json::value_t::string: n.kind = Node::Kind::String; n.s = v.template get<std::string>(); break;
        case nlohmann::json::value_t::array:
            n.kind = Node::Kind::Array;
            for (auto& it : v) n.items.push_back(from_json_t(it));
            break;
        case nlohmann::json::value_t::object:
            n.kind = Node::Kind::Object;
            for (auto it = v.begin(); it != v.end(); ++it) n.members.push_back(Node::Member{it.key(), 0, from_json_t(it.value())});
            break;
        default: n.kind = Node::Kind::Null; break;
    }
    return n;
}

// The library writes doubles with Grisu2 digits, which are not always the shortest that read
// back (93.08481063483801 for 93.084810634838), and with a signed, zero-padded exponent
// ("1e+21", "1e-07"). Its layout is kept (plain for 1e-4 <= |x| < 1e15, "100.0" for an exact
// integer) with the shortest round-trip digits of std::to_chars and a bare exponent ("1e21").
std::string format_double(double d) {
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // "-d.ddde-XX"
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exp10 = 0;
    auto exp_text = sci.substr(e + 1);
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1;  // where the decimal point falls, counted from the first digit
    constexpr int kMinExp = -4, kMaxExp = 15;
    if (k <= n && n <= kMaxExp) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= kMaxExp) {
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (kMinExp < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(n - 1);
    }
    return out;
}

template <class J>
bool has_float(const J& v) {
    if (v.is_number_float()) return true;
    if (v.is_structured())
        for (auto& item : v)
            if (has_float(item)) return true;
    return false;
}

// Rewrites every number with a fraction or exponent part in the library's text; strings and
// integers are copied as they are. The library's doubles read back exactly, so the value is kept.
std::string reformat_doubles(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
            out.append(text.substr(i, j + 1 - i));
            i = j + 1;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t j = i;
            bool is_float = false;
            while (j < text.size() && std::string_view("0123456789+-.eE").find(text[j]) != std::string_view::npos) {
                if (text[j] == '.' || text[j] == 'e' || text[j] == 'E') is_float = true;
                ++j;
            }
            auto token = text.substr(i, j - i);
            double d = 0;
            if (is_float && std::from_chars(token.data(), token.data() + token.size(), d).ec == std::errc{})
                out += format_double(d);
            else
                out.append(token);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

template <class J>
Result<std::string> dump_t(const J& v, int indent) {
    try {
        auto text = v.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
        if (has_float(v)) return reformat_doubles(text);
        return text;
    } catch (const nlohmann::json::exception&) {
        return fail(kInvalidUtf8Path);
    }
}

}  // namespace

Result<Node> parse_node(std::string_view text) { return Parser<NodeBuilder>(text).run(); }

Result<Json> parse(std::string_view text) { return Parser<JsonBuilder>(text).run(); }

Json to_json(const Node& node) { return to_json_t<Json>(node); }
Node from_json(const Json& value) { return from_json_t(value); }
Node from_json(const OJson& value) { return from_json_t(value); }

Result<std::string> dump_pretty(const Json& value) { return dump_t(value, 2); }
Result<std::string> dump_pretty(const OJson& value) { return dump_t(value, 2); }
Result<std::string> dump_compact(const OJson& value) { return dump_t(value, -1); }

}  // namespace brimor::json
