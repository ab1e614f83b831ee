/*
 * The parse entry points run the shared strict reader with one of two builders: NodeBuilder keeps
 * positions and every repeated key, while JsonBuilder fills a sorted tree where a later repeated
 * key overwrites an earlier one. to_json_t and from_json_t convert between Node and the library's
 * trees. Every writer goes through one Writer walk that puts numbers with put_double and strings
 * with append_quoted, and dump_t turns a refused string into the invalid-UTF-8 failure. unescape
 * only decodes strings the reader has already checked.
 */
#include "json/json.hpp"

#include "json/parser.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/text.hpp"

namespace brimor::json {

std::string at_position(std::string_view message, std::string_view text, std::size_t pos) {
    // A position past the end is clamped, so a message about end of input points just after the
    // last byte.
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

// Encodes one code point as one to four UTF-8 bytes: U+00E9 becomes 0xC3 0xA9. The callers pass at
// most U+10FFFF, the largest a surrogate pair gives.
void put_utf8(std::string& out, std::uint32_t cp) {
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

}  // namespace

namespace detail {

// Shortest round-trip digits (std::to_chars) in the library's layout: plain for
// 1e-4 <= |x| < 1e15, "100.0" for an exact integer, otherwise a bare exponent ("1e21", "1e-7").
// The library's own digits (Grisu2) are not always the shortest that read back
// (93.08481063483801 for 93.084810634838), and its exponent is signed and zero-padded ("1e+21").
// Writes at most 32 bytes to `out`; returns the end.
char* put_double(char* out, double d) {
    char buf[32];
    // Scientific form yields the shortest digits that read back, as "d.ddde+XX" or "d.ddde-XX".
    // The loop below keeps only the digits, and the exponent is read after the 'e'.
    auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
    const char* p = buf;  // "-d.ddde-XX"
    if (*p == '-') *out++ = *p++;
    char digits[24];
    int k = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    ++p;
    if (*p == '+') ++p;
    int exp10 = 0;
    std::from_chars(p, end, exp10);

    // For 123.45 the text is "1.2345e+02": digits "12345", k 5, exp10 2, so n 3.
    const int n = exp10 + 1;  // where the decimal point falls, counted from the first digit
    constexpr int kMinExp = -4, kMaxExp = 15;
    auto copy = [&](int from, int to) {
        for (int i = from; i < to; ++i) *out++ = digits[i];
    };
    // All digits fall before the point, so zeros pad up to it and ".0" marks the double: 100
    // ("1e+02", k 1, n 3) gives "100.0", and 0.0 ("0e+00", n 1) gives "0.0".
    if (k <= n && n <= kMaxExp) {
        copy(0, k);
        for (int i = k; i < n; ++i) *out++ = '0';
        *out++ = '.';
        *out++ = '0';
    } else if (0 < n && n <= kMaxExp) {
        // The point falls inside the digits: 123.45 gives "123" "." "45".
        copy(0, n);
        *out++ = '.';
        copy(n, k);
    } else if (kMinExp < n && n <= 0) {
        *out++ = '0';
        *out++ = '.';
        // n - 0 zeros follow "0." before the digits: 0.00123 (n -2) gives "0.00123"; 1e-4 (n -3)
        // is still plain as "0.0001", while 1e-5 (n -4) takes the exponent branch.
        for (int i = n; i < 0; ++i) *out++ = '0';
        copy(0, k);
    } else {
        *out++ = digits[0];
        if (k > 1) {
            *out++ = '.';
            copy(1, k);
        }
        *out++ = 'e';
        // The exponent written is exp10 itself, with no '+' and no padding: 1e21 gives "1e21",
        // 1e-5 gives "1e-5", and 1e15 (n 16) already takes this form.
        out = std::to_chars(out, out + 8, n - 1).ptr;
    }
    return out;
}

// Copies each stretch between back slashes in one append, then decodes one escape. Since the
// reader checked the text, no bounds or digits are checked here.
void unescape(std::string_view raw, std::string& out) {
    auto hex4 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
            char c = raw[k];
            // Or-ing 0x20 lowercases 'A' to 'F', so both cases of hex digit decode alike.
            v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return v;
    };
    out.reserve(out.size() + raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        auto slash = raw.find('\\', i);
        if (slash == std::string_view::npos) slash = raw.size();
        out.append(raw.data() + i, slash - i);
        if (slash == raw.size()) break;
        char e = raw[slash + 1];
        i = slash + 2;
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t v = hex4(i);
                i += 4;
                if (v >= 0xD800 && v <= 0xDBFF) {  // the reader checked the pair
                    v = 0x10000 + ((v - 0xD800) << 10) + (hex4(i + 2) - 0xDC00);
                    i += 6;
                }
                put_utf8(out, v);
                break;
            }
            default: out += e;  // the quote, the back slash and the slash
        }
    }
}

}  // namespace detail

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
    // The key's end offset is kept with the member so a repeated key can be reported at its place.
    static void member(Node& n, std::string&& key, std::size_t key_end, Node&& v) {
        n.members.push_back(Node::Member{std::move(key), key_end, std::move(v)});
    }
    // Called by the reader after each value, with the offsets of its first byte and just past its
    // last.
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
    // Assigning through operator[] makes a later repeated key replace the earlier value and places
    // it in key order.
    static void member(Json& j, std::string&& key, std::size_t, Json&& v) { j[std::move(key)] = std::move(v); }
    // The generic tree keeps no positions.
    static void span(Json&, std::size_t, std::size_t) {}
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
            // Assigning by key makes the last of repeated keys win.
            for (auto& m : n.members) o[m.key] = to_json_t<J>(m.value);
            return o;
        }
    }
    // Reached only for a Kind outside the enumeration.
    return J(nullptr);
}

template <class J>
Node from_json_t(const J& v) {
    Node n;
    switch (v.type()) {
        case nlohmann::json::value_t::null: n.kind = Node::Kind::Null; break;
        case nlohmann::json::value_t::boolean: n.kind = Node::Kind::Bool; n.b = v.template get<bool>(); break;
        case nlohmann::json::value_t::number_integer:
            // A non-negative signed integer becomes UInt, the kind the reader gives for any
            // integer text without a minus sign, so both paths build the same Node.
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
            // Key offsets are zero: a tree carries no positions.
            for (auto it = v.begin(); it != v.end(); ++it) n.members.push_back(Node::Member{it.key(), 0, from_json_t(it.value())});
            break;
        // Binary values and the discarded marker become Null.
        default: n.kind = Node::Kind::Null; break;
    }
    return n;
}

// The library's layout and escaping (two-space or no indent, ": " after keys when indented,
// "\b\f\n\r\t\"\\" escaped short, other control characters as lowercase \u00xx, everything else
// as it is), with the numbers above, in one pass over the tree.
template <class J>
class Writer {
public:
    // make_room, when given, is asked for room before a long string; otherwise string() reserves.
    Writer(std::string& out, int indent, MakeRoom make_room) : out_(out), indent_(indent), make_room_(make_room) {}

    // False when a string is not valid UTF-8.
    bool value(const J& v, int depth) {
        using T = nlohmann::json::value_t;
        // Forty bytes hold the longest 64-bit integer and put_double's at most 32.
        char buf[40];
        switch (v.type()) {
            case T::object: {
                // Members are written in the order the tree holds them: sorted by key for Json,
                // insertion order for OJson.
                auto& members = v.template get_ref<const typename J::object_t&>();
                if (members.empty()) {
                    out_ += "{}";
                    return true;
                }
                out_ += '{';
                bool first = true;
                for (auto& [key, item] : members) {
                    if (!first) out_ += ',';
                    first = false;
                    newline(depth + 1);
                    if (!string(key)) return false;
                    // A negative indent means compact output, with no space after the colon.
                    out_ += indent_ < 0 ? ":" : ": ";
                    if (!value(item, depth + 1)) return false;
                }
                newline(depth);
                out_ += '}';
                return true;
            }
            case T::array: {
                auto& items = v.template get_ref<const typename J::array_t&>();
                if (items.empty()) {
                    out_ += "[]";
                    return true;
                }
                out_ += '[';
                bool first = true;
                for (auto& item : items) {
                    if (!first) out_ += ',';
                    first = false;
                    newline(depth + 1);
                    if (!value(item, depth + 1)) return false;
                }
                newline(depth);
                out_ += ']';
                return true;
            }
            case T::string: return string(v.template get_ref<const std::string&>());
            case T::boolean: out_ += v.template get<bool>() ? "true" : "false"; return true;
            case T::null: out_ += "null"; return true;
            case T::number_integer:
                out_.append(buf, std::to_chars(buf, buf + sizeof buf, v.template get<std::int64_t>()).ptr);
                return true;
            case T::number_unsigned:
                out_.append(buf, std::to_chars(buf, buf + sizeof buf, v.template get<std::uint64_t>()).ptr);
                return true;
            case T::number_float: {
                double d = v.template get<double>();
                // NaN and infinities are written as null, as the library does.
                if (!std::isfinite(d)) out_ += "null";  // as the library writes them
                else out_.append(buf, detail::put_double(buf, d));
                return true;
            }
            default: {
                // Binary values and the parser's discarded marker never occur in our trees; the
                // library writes them.
                auto text = v.dump(indent_, ' ', false, nlohmann::json::error_handler_t::strict);
                out_ += text;
                return true;
            }
        }
    }

private:
    std::string& out_;
    int indent_;
    MakeRoom make_room_;
    std::string spaces_;

    void newline(int depth) {
        // Compact output puts neither newlines nor indentation.
        if (indent_ < 0) return;
        std::size_t n = static_cast<std::size_t>(depth * indent_);
        // The space buffer grows to twice what is needed, so slightly deeper lines reuse it: depth
        // 3 with indent 2 needs 6 and grows it to 12.
        if (spaces_.size() < n) spaces_.resize(n * 2, ' ');
        out_ += '\n';
        out_.append(spaces_.data(), n);
    }

    bool string(std::string_view s) {
        if (s.size() > 4096) {
            // Asks for the whole string plus an eighth for escapes and 64 more: with 100 bytes
            // written and an 8000-byte string, n is 9164.
            const std::size_t n = out_.size() + s.size() + s.size() / 8 + 64;  // room for escapes and what follows
            if (make_room_) make_room_(out_, n);
            else out_.reserve(n);
        }
        return append_quoted(out_, s);
    }
};

template <class J>
Result<std::string> dump_t(const J& v, int indent, MakeRoom make_room = nullptr) {
    std::string out;
    // On a refused string the partly written output is dropped and only the error is returned.
    if (!Writer<J>(out, indent, make_room).value(v, 0)) return fail(kInvalidUtf8Path);
    return out;
}

}  // namespace

// Both parsers run the same reader, so they accept and refuse the same texts with the same
// messages, and differ only in what they build.
Result<Node> parse_node(std::string_view text) { return detail::Parser<NodeBuilder>(text).run(); }

Result<Json> parse(std::string_view text) { return detail::Parser<JsonBuilder>(text).run(); }

Json to_json(const Node& node) { return to_json_t<Json>(node); }
Node from_json(const Json& value) { return from_json_t(value); }
Node from_json(const OJson& value) { return from_json_t(value); }

Result<std::string> dump_pretty(const Json& value) { return dump_t(value, 2); }
Result<std::string> dump_pretty(const OJson& value) { return dump_t(value, 2); }
// An indent of -1 selects the compact layout in Writer.
Result<std::string> dump_compact(const OJson& value, MakeRoom make_room) { return dump_t(value, -1, make_room); }

std::string format_double(double value) {
    // Thirty-two bytes is put_double's stated upper bound.
    char buf[32];
    return std::string(buf, detail::put_double(buf, value));
}

}  // namespace brimor::json
