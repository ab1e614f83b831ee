/*
 * Turns parsed nodes into typed values and records, with error texts that name what was found and,
 * when reading text, where. Each reader checks the node kind and returns either the value or an
 * invalid type error through invalid_type. read_record drives a table of Field callbacks over an
 * object's members or an array's items, calling absent for the fields not given.
 */
#include "json/record.hpp"

#include <charconv>
#include <cmath>
#include <set>

namespace brimor::json {

std::string read_error(const ReadCtx& ctx, std::string_view message, std::size_t pos) {
    if (!ctx.from_text) return std::string(message);
    return at_position(message, ctx.text, pos);
}

namespace {

// Shortest round-trip text. A finite value without a point or exponent gets ".0", so 5.0 reads as
// "5.0" and not as the integer text "5", while inf and nan stay bare.
std::string float_text(double d) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, p);
    if (std::isfinite(d) && s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

std::string quoted(const std::string& s) {
    std::string out;
    // Message quoting never returns false, so the result is not checked.
    append_quoted(out, s, Quoting::Message);
    return out;
}

bool is_container(const Node& n) { return n.kind == Node::Kind::Array || n.kind == Node::Kind::Object; }

// Scalars are reported after they were read; containers where they begin.
std::size_t value_pos(const Node& n) { return is_container(n) ? n.start : n.end; }

}  // namespace

std::string unexpected_of(const Node& n) {
    switch (n.kind) {
        case Node::Kind::Null: return "null";
        case Node::Kind::Bool: return std::string("boolean `") + (n.b ? "true" : "false") + "`";
        case Node::Kind::Int: return "integer `" + std::to_string(n.i) + "`";
        case Node::Kind::UInt: return "integer `" + std::to_string(n.u) + "`";
        case Node::Kind::Float: return "floating point `" + float_text(n.d) + "`";
        case Node::Kind::String: return "string " + quoted(n.s);
        case Node::Kind::Array: return "sequence";
        case Node::Kind::Object: return "map";
    }
    // Reached only for a kind outside the listed ones.
    return "value";
}

std::unexpected<std::string> invalid_type(const ReadCtx& ctx, const Node& n, std::string_view expected) {
    return fail(read_error(ctx, "invalid type: " + unexpected_of(n) + ", expected " + std::string(expected), value_pos(n)));
}

Result<bool> read_bool(const Node& n, const ReadCtx& ctx) {
    if (n.kind != Node::Kind::Bool) return invalid_type(ctx, n, "a boolean");
    return n.b;
}

Result<std::string> read_string(const Node& n, const ReadCtx& ctx) {
    if (n.kind != Node::Kind::String) return invalid_type(ctx, n, "a string");
    return n.s;
}

namespace {
template <class T>
Result<T> read_unsigned(const Node& n, const ReadCtx& ctx, std::string_view name, std::uint64_t max) {
    if (n.kind == Node::Kind::UInt) {
        // A value over max, such as 70000 for u16, gives "invalid value: integer `70000`, expected
        // u16" at the end of the number.
        if (n.u > max)
            return fail(read_error(ctx, "invalid value: " + unexpected_of(n) + ", expected " + std::string(name), n.end));
        return static_cast<T>(n.u);
    }
    // A signed integer node is a wrong value, not a wrong type, so it gets the same invalid value
    // text.
    if (n.kind == Node::Kind::Int)
        return fail(read_error(ctx, "invalid value: " + unexpected_of(n) + ", expected " + std::string(name), n.end));
    return invalid_type(ctx, n, name);
}
}  // namespace

Result<std::uint16_t> read_u16(const Node& n, const ReadCtx& ctx) {
    return read_unsigned<std::uint16_t>(n, ctx, "u16", 65535);
}

Result<std::uint64_t> read_u64(const Node& n, const ReadCtx& ctx) {
    return read_unsigned<std::uint64_t>(n, ctx, "u64", UINT64_MAX);
}

Result<std::optional<std::string>> read_opt_string(const Node& n, const ReadCtx& ctx) {
    if (n.kind == Node::Kind::Null) return std::optional<std::string>{};
    auto s = read_string(n, ctx);
    if (!s) return fail(s.error());
    return std::optional<std::string>(std::move(*s));
}

Result<std::optional<bool>> read_opt_bool(const Node& n, const ReadCtx& ctx) {
    if (n.kind == Node::Kind::Null) return std::optional<bool>{};
    auto b = read_bool(n, ctx);
    if (!b) return fail(b.error());
    return std::optional<bool>(*b);
}

Result<std::vector<std::string>> read_string_list(const Node& n, const ReadCtx& ctx) {
    return read_list<std::string>(n, ctx, read_string);
}

Status read_record(const Node& n, const ReadCtx& ctx, std::string_view desc, std::string_view array_desc,
                   std::vector<Field>& fields) {
    // Indexed like fields and used only for objects.
    std::vector<bool> seen(fields.size(), false);
    if (n.kind == Node::Kind::Object) {
        for (auto& m : n.members) {
            // Linear match by exact key; a key that matches no field is skipped without error.
            for (std::size_t k = 0; k < fields.size(); ++k) {
                if (fields[k].name != m.key) continue;
                // A repeated key is refused whether or not the record is read from text; only the
                // position differs.
                if (seen[k])
                    return fail(read_error(ctx, "duplicate field `" + m.key + "`", m.key_end));
                seen[k] = true;
                // The first field that fails to read ends the record with its error.
                if (auto r = fields[k].read(m.value); !r) return r;
                break;
            }
        }
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (seen[k]) continue;
            // A required field has no absent callback. Optional ones run it, which for bound
            // fields leaves the target's default.
            if (!fields[k].absent)
                return fail(read_error(ctx, "missing field `" + std::string(fields[k].name) + "`", n.end));
            fields[k].absent();
        }
        return {};
    }
    if (n.kind == Node::Kind::Array) {
        const std::string expected = array_desc.empty() ? std::string(desc) : std::string(array_desc);
        // More items than fields: from text the error points one past the start of the first extra
        // item, and from a parsed value it reports the count.
        if (n.items.size() > fields.size()) {
            if (ctx.from_text) {
                const Node& extra = n.items[fields.size()];
                return fail(at_position("trailing characters", ctx.text, extra.start + 1));
            }
            return fail("invalid length " + std::to_string(n.items.size()) + ", expected fewer elements in array");
        }
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k < n.items.size()) {
                if (auto r = fields[k].read(n.items[k]); !r) return r;
            } else if (fields[k].absent) {
                fields[k].absent();
            } else {
                // The first required field past the end reports the item count against array_desc,
                // or desc when that is empty.
                return fail(read_error(ctx, "invalid length " + std::to_string(n.items.size()) + ", expected " + expected, n.end));
            }
        }
        return {};
    }
    return invalid_type(ctx, n, desc);
}

}  // namespace brimor::json
