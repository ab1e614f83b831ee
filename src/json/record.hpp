#pragma once
// Typed records read by a field table, from JSON text (positioned messages, repeated fields
// refused) or from an already parsed value (no positions).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace brimor::json {

struct ReadCtx {
    std::string_view text;   // the source text, for positions
    bool from_text = false;  // false: read from a parsed value
};

// "{message}" plus " at line L column C" when reading from text.
std::string read_error(const ReadCtx& ctx, std::string_view message, std::size_t pos);

// Descriptions of what was found, as the messages name them ("integer `5`", "map", ...).
std::string unexpected_of(const Node& n);
std::unexpected<std::string> invalid_type(const ReadCtx& ctx, const Node& n, std::string_view expected);

Result<bool> read_bool(const Node& n, const ReadCtx& ctx);
Result<std::string> read_string(const Node& n, const ReadCtx& ctx);
Result<std::uint16_t> read_u16(const Node& n, const ReadCtx& ctx);
Result<std::uint64_t> read_u64(const Node& n, const ReadCtx& ctx);
// Null reads as absent.
Result<std::optional<std::string>> read_opt_string(const Node& n, const ReadCtx& ctx);
Result<std::optional<bool>> read_opt_bool(const Node& n, const ReadCtx& ctx);
Result<std::vector<std::string>> read_string_list(const Node& n, const ReadCtx& ctx);

template <class T, class F>
Result<std::vector<T>> read_list(const Node& n, const ReadCtx& ctx, F&& element) {
    if (n.kind != Node::Kind::Array) return invalid_type(ctx, n, "a sequence");
    std::vector<T> out;
    out.reserve(n.items.size());
    for (auto& item : n.items) {
        auto r = element(item, ctx);
        if (!r) return fail(r.error());
        out.push_back(std::move(*r));
    }
    return out;
}

struct Field {
    std::string_view name;
    std::function<Status(const Node&)> read;
    // Called when the field is absent; null for a required field.
    std::function<void()> absent;
};

// A field that reads its value with `reader` into `target`. An optional field keeps the
// target's current value (its default) when absent; a required one is refused.
template <class T, class R>
Field bind(std::string_view name, T& target, R reader, const ReadCtx& ctx, bool required = false) {
    const ReadCtx* c = &ctx;
    Field f{name,
            [&target, reader, c](const Node& n) -> Status {
                auto r = reader(n, *c);
                if (!r) return fail(r.error());
                target = std::move(*r);
                return {};
            },
            nullptr};
    if (!required) f.absent = [] {};
    return f;
}

// Reads an object (fields by exact key, unknown keys skipped, a repeated field refused from
// text) or an array of the fields in order (trailing fields optional). `desc` is
// "struct Name"; `array_desc` "struct Name with N elements".
Status read_record(const Node& n, const ReadCtx& ctx, std::string_view desc, std::string_view array_desc,
                   std::vector<Field>& fields);

// Reads a whole record from text: the value, then only white space.
template <class T, class F>
Result<T> read_from_text(std::string_view text, F&& reader) {
    auto node = parse_node(text);
    if (!node) return fail(node.error());
    ReadCtx ctx{text, true};
    return reader(*node, ctx);
}

template <class T, class F>
Result<T> read_from_value(const Json& value, F&& reader) {
    Node node = from_json(value);
    ReadCtx ctx{{}, false};
    return reader(node, ctx);
}

}  // namespace brimor::json
