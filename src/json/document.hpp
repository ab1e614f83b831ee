#pragma once
// A parsed JSON text kept compactly, for large foreign files that are read, edited in a few
// places and written back: the text stays owned by the document, values sit in one flat vector,
// and strings and whole containers the writer would put as they stand (a file it wrote itself)
// are written as their bytes in the text. Reads and refuses exactly what json::parse does, with
// the same messages, and writes exactly what json::dump_pretty writes for the tree json::parse
// makes (objects sorted by key bytes, the last of repeated keys kept).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"

namespace brimor::json {

class Document {
public:
    // A value: the root, or a member's or item's place in its container. It stays valid until
    // a member is inserted into the object that holds it.
    using Ref = std::size_t;
    static constexpr Ref kRoot = static_cast<Ref>(-1);

    static Result<Document> parse(std::string text);
    static Document from_json(const Json& value);

    // As json::dump_pretty: two-space indent, no trailing newline; fails only for invalid UTF-8
    // in a string set() brought in.
    Result<std::string> dump_pretty() const;

    bool is_object(Ref v) const;
    // The value under `key` in the object `object` (not const: a container kept as its text is
    // read into slots first).
    std::optional<Ref> find(Ref object, std::string_view key);
    // The same, inserted as {} when missing.
    Ref member_for_writing(Ref object, std::string_view key);
    void erase(Ref object, std::string_view key);
    void set(Ref object, std::string_view key, const Json& value);
    Json to_json(Ref v) const;

    // Build the document while the reader runs, and write it (document.cpp).
    struct Builder;
    struct Writer;

private:
    enum class Kind : std::uint8_t { Null, False, True, Int, UInt, Float, String, Array, Object };
    // Where a string's bytes are and how they are written; whether a container is written as
    // its bytes in the text.
    enum class Form : std::uint8_t {
        plain,     // a string in the text, without escapes: written as it is; a container: kid by kid
        escaped,   // a string in the text with the escapes the writer would put: written as it is
        decoded,   // a string in the arena, decoded: written quoted
        verbatim,  // a container whose bytes in the text, from x of the slot before its first kid
                   // up to its tag, are what the writer puts for it, unless an edit was inside
        span,      // such a container two levels down or deeper, kept as its bytes only: x is
                   // where they start, the length their count, the count's top byte its depth;
                   // read into slots when an edit or a lookup reaches into it
    };
    // Sixteen bytes: x is a number's bits, a string's offset or a container's first slot; the
    // tag holds the kind, the form and a string's length or a container's count of kids.
    struct Value {
        std::uint64_t x = 0;
        std::uint64_t tag = 0;
        static constexpr std::uint64_t kLenMask = (std::uint64_t{1} << 56) - 1;
        static Value make(Kind kind, std::uint64_t x = 0, std::uint64_t len = 0, Form form = Form::plain) {
            return {x, (std::uint64_t(kind) << 60) | (std::uint64_t(form) << 56) | len};
        }
        Kind kind() const { return static_cast<Kind>(tag >> 60); }
        Form form() const { return static_cast<Form>((tag >> 56) & 0xF); }
        std::uint64_t len() const { return tag & kLenMask; }
        void set_len(std::uint64_t n) { tag = (tag & ~kLenMask) | n; }
    };

    std::string text_;
    std::string arena_;
    // Each container's kids contiguous: an array's items, an object's members as key and value
    // side by side, sorted by key (a key is a plain or decoded string).
    std::vector<Value> slots_;
    Value root_;
    std::vector<std::uint64_t> edited_;  // where the verbatim containers edited began in the text

    Value& at(Ref v) { return v == kRoot ? root_ : slots_[v]; }
    // The object, about to be changed: no longer verbatim, nor is any container around it.
    Value& edit(Ref object);
    // A container kept as its span, read into slots; any other value is left as it is.
    void expand(Ref v);
    const Value& at(Ref v) const { return v == kRoot ? root_ : slots_[v]; }
    std::string_view bytes(const Value& s) const;
    Value arena_string(std::string_view decoded);
    Value from_tree(const Json& value);
    void normalize(Value& object);
    // Where `key` is among the object's members, or would go.
    std::size_t lower_bound(const Value& object, std::string_view key) const;
    bool has_key_at(const Value& object, std::size_t pos, std::string_view key) const;
    // Puts a member at `pos`, first moving the object's kids to the end unless they are there
    // (the slots they leave stay unused). Returns the value's place.
    Ref insert(Ref object, std::size_t pos, Value key, Value value);
    Json to_json(const Value& v) const;
};

}  // namespace brimor::json
