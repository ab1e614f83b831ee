/*
 * Reads JSON text into a Document whose values are compact slots that point back into the text,
 * edits objects in place, and writes the result so that untouched parts come out byte for byte.
 * The parser drives Document::Builder, which records each value and decides whether the pretty
 * writer would reproduce its text exactly (verbatim). The builder lays each container's kids out
 * together in slots_ and keeps deeper verbatim containers as bare spans of text until expand()
 * reads one more level. find, insert, erase and set keep every object's keys sorted for binary
 * search. edit() records a verbatim container's start in edited_, so Writer rebuilds that
 * container and every container whose span contains it, and copies the rest straight from text_.
 */
#include "json/document.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/text.hpp"
#include "json/parser.hpp"

namespace brimor::json {

namespace {
// The length of a container kept as its span (Form::span), below its depth.
constexpr std::uint64_t kSpanBytes = (std::uint64_t{1} << 48) - 1;
}  // namespace

// Parser hooks: each value is filled by a scalar hook or by open(), then finished by span(); after
// that, member() or push() adds it to its container, so last_start and last_end describe that
// value.
struct Document::Builder {
    static constexpr bool kRawStrings = true;
    struct Value {
        Document::Value v;
        bool verbatim = false;  // the writer would put its bytes in the text
        std::size_t mark = 0;   // an open container's first kid on the scratch stack
        std::size_t prev = 0;   // an open container's text after its last kid (or its bracket)
    };
    Document* doc;
    std::vector<Document::Value>* scratch;  // the kids of the open containers, innermost last
    int depth = 0;                          // of the kids of the innermost open container
    // Verbatim containers this deep or deeper are kept as their spans: the transactions edit
    // the top two levels only, and the slots of the rest would be most of the memory.
    int span_depth = 2;
    std::size_t base = 0;                      // where the text being read starts in the whole
    std::size_t last_start = 0, last_end = 0;  // the value read last

    static void scalar(Value& n, Document::Value v, bool verbatim) {
        n.v = v;
        n.verbatim = verbatim;
    }
    static void null(Value& n) { scalar(n, Document::Value::make(Kind::Null), true); }
    static void boolean(Value& n, bool b) { scalar(n, Document::Value::make(b ? Kind::True : Kind::False), true); }
    // Only "-0" reads as a negative zero, and it is written "0".
    static void integer(Value& n, std::int64_t i) { scalar(n, Document::Value::make(Kind::Int, std::bit_cast<std::uint64_t>(i)), i != 0); }
    static void unsigned_integer(Value& n, std::uint64_t u) { scalar(n, Document::Value::make(Kind::UInt, u), true); }
    // Starts out not verbatim; span() then prints the number with put_double and marks it verbatim
    // only when those bytes equal the text, so "1.50" stays verbatim only if put_double prints
    // exactly "1.50".
    static void floating(Value& n, double d) { scalar(n, Document::Value::make(Kind::Float, std::bit_cast<std::uint64_t>(d)), false); }

    Document::Value in_text(const detail::RawString& s, Form form) const {
        // Stored as an offset from the start of text_, not a pointer, so the value still holds
        // after the Document is moved.
        return Document::Value::make(Kind::String, static_cast<std::uint64_t>(s.raw.data() - doc->text_.data()), s.raw.size(), form);
    }
    Document::Value decoded(const detail::RawString& s) const {
        // Unescaped onto the end of arena_; the value covers just the added range.
        const std::size_t at = doc->arena_.size();
        detail::unescape(s.raw, doc->arena_);
        return Document::Value::make(Kind::String, at, doc->arena_.size() - at, Form::decoded);
    }
    void string(Value& n, const detail::RawString& s) {
        // Strings without escapes stay in the text as plain. Canonical escaped strings stay in the
        // text as escaped, and to_json unescapes them. All other strings are decoded into arena_
        // and are not verbatim, because the writer requotes decoded strings through append_quoted.
        if (!s.escaped) scalar(n, in_text(s, Form::plain), true);
        else if (s.canonical) scalar(n, in_text(s, Form::escaped), true);
        else scalar(n, decoded(s), false);
    }

    // Whether the text from `from` to `to` is what the writer puts before a kid at `depth` (or
    // before the closing bracket): a comma after the first, a line break, the indent.
    bool line_break(std::size_t from, std::size_t to, bool comma, int d) const {
        // Worked: at d=1 after a comma, only the 4 bytes ",\n  " pass; any other length fails
        // before a single byte is read.
        const std::size_t indent = static_cast<std::size_t>(d) * 2;
        if (to - from != indent + 1 + comma) return false;
        const char* p = doc->text_.data() + from;
        if (comma && *p++ != ',') return false;
        if (*p++ != '\n') return false;
        std::size_t k = 0;
        // Checks eight spaces per 64-bit load, then the remainder one byte at a time.
        for (; k + 8 <= indent; k += 8)
            if (detail::load8(p + k) != 0x2020202020202020ULL) return false;
        for (; k < indent; ++k)
            if (p[k] != ' ') return false;
        return true;
    }

    // Keys are compared, so they are kept decoded.
    void member(Value& n, const detail::RawString& key, std::size_t key_end, Value&& item) {
        // key_end is relative to the text being read, so it needs base; key.raw already points
        // into text_.
        key_end += base;
        const bool first = scratch->size() == n.mark;
        // The object stays verbatim only if all of these hold: the value is verbatim, the key has
        // no escapes or is canonical, the gap before the key is the writer's line break, the value
        // starts right after ": ", and the keys rise strictly. The previous key sits two below the
        // top of scratch, and a repeated key also ends verbatim.
        if (n.verbatim) {
            // One less, to include the opening quote.
            const std::size_t key_start = static_cast<std::size_t>(key.raw.data() - doc->text_.data()) - 1;
            const char* t = doc->text_.data();
            n.verbatim = item.verbatim && (!key.escaped || key.canonical) && line_break(n.prev, key_start, !first, depth) &&
                         last_start == key_end + 2 && t[key_end] == ':' && t[key_end + 1] == ' ' &&
                         (first || key_less((*scratch)[scratch->size() - 2], key));
        }
        // The next member's gap starts after this value.
        n.prev = last_end;
        // Escaped keys, canonical ones included, are stored decoded so that bytes() compares every
        // key by its content.
        scratch->push_back(key.escaped ? decoded(key) : in_text(key, Form::plain));
        scratch->push_back(item.v);
    }
    // Compared decoded, as normalize() compares them.
    bool key_less(const Document::Value& before, const detail::RawString& key) const {
        // Keys without escapes compare straight from the text; escaped keys are first unescaped
        // into a temporary.
        if (!key.escaped) return doc->bytes(before) < key.raw;
        std::string k;
        detail::unescape(key.raw, k);
        return doc->bytes(before) < k;
    }
    void push(Value& n, Value&& item) {
        // The first element takes no comma: scratch holds nothing above the mark yet.
        if (n.verbatim) n.verbatim = item.verbatim && line_break(n.prev, last_start, scratch->size() > n.mark, depth);
        n.prev = last_end;
        scratch->push_back(item.v);
    }
    void open(Value& n, Kind kind, std::size_t at) {
        n.v = Document::Value::make(kind);
        n.verbatim = true;
        n.mark = scratch->size();
        // prev starts just past the bracket, so the first kid's gap is checked from there.
        n.prev = base + at + 1;
        ++depth;
    }
    void array(Value& n, std::size_t at) { open(n, Kind::Array, at); }
    void object(Value& n, std::size_t at) { open(n, Kind::Object, at); }

    // The end of every value: a container's kids move from the scratch stack to their place.
    void span(Value& n, std::size_t start, std::size_t end) {
        start += base;
        end += base;
        last_start = start;
        last_end = end;
        const Kind kind = n.v.kind();
        if (kind == Kind::Float) {
            char buf[32];
            const char* e = detail::put_double(buf, std::bit_cast<double>(n.v.x));
            n.verbatim = std::string_view(buf, static_cast<std::size_t>(e - buf)) == std::string_view(doc->text_).substr(start, end - start);
            return;
        }
        if (kind != Kind::Array && kind != Kind::Object) return;
        --depth;
        auto& slots = doc->slots_;
        const std::size_t kids = scratch->size() - n.mark;
        // An empty container is verbatim only as exactly "{}" or "[]", which is what the writer
        // puts out.
        if (kids == 0) n.verbatim = end - start == 2;
        else if (n.verbatim) n.verbatim = line_break(n.prev, end - 1, false, depth);
        // Worked, with span_depth 2: in {"a": {"b": {...}}}, the root closes at depth 0 and a's
        // object at depth 1, and both get slots. b's object closes at depth 2, so if it is
        // verbatim it becomes a span and its kids are dropped.
        if (n.verbatim && depth >= span_depth) {
            // Its own kids are spans already (or scalars): only the scratch stack holds them.
            scratch->resize(n.mark);
            n.v = Document::Value::make(kind, start, (std::uint64_t(depth) << 48) | (end - start), Form::span);
            return;
        }
        // Empty ones too: an edit inside one must reach the containers around it.
        if (n.verbatim) slots.push_back({start, end});
        // When the span slot is pushed, it sits just before the kids, at x-1, which is where the
        // writer and edit() look for it.
        n.v = Document::Value::make(kind, slots.size(), kind == Kind::Object ? kids / 2 : kids, n.verbatim ? Form::verbatim : Form::plain);
        slots.insert(slots.end(), scratch->begin() + static_cast<std::ptrdiff_t>(n.mark), scratch->end());
        scratch->resize(n.mark);
        // member() already found verbatim objects strictly sorted. The others are sorted and
        // cleared of repeats here, which relies on their kids being the last slots, as they are
        // right after this insert.
        if (kind == Kind::Object && !n.verbatim) doc->normalize(n.v);
    }
};

namespace {

// The bytes land in one buffer grown ahead of them, without a check per byte.
class Out {
public:
    explicit Out(std::size_t guess) { grow_to(guess); }
    char* room(std::size_t n) {
        // Grows to at least double the size, or to exactly enough when a single request needs more
        // than that.
        if (static_cast<std::size_t>(end_ - p_) < n) grow_to(std::max(s_.size() * 2, used() + n));
        return p_;
    }
    void done(char* to) { p_ = to; }
    void put(const char* data, std::size_t n) {
        char* p = room(n);
        std::memcpy(p, data, n);
        p_ = p + n;
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    std::string finish() && {
        s_.resize(used());
        return std::move(s_);
    }

private:
    std::string s_;
    char* p_ = nullptr;
    char* end_ = nullptr;
    std::size_t used() const { return p_ ? static_cast<std::size_t>(p_ - s_.data()) : 0; }
    void grow_to(std::size_t size) {
        const std::size_t n = used();
        // Grows without filling: bytes already written are kept, and the new room is left as it is
        // until callers write into it; finish() cuts off whatever stays unwritten.
        s_.resize_and_overwrite(size, [](char*, std::size_t k) { return k; });
        p_ = s_.data() + n;
        end_ = s_.data() + s_.size();
    }
};

}  // namespace

struct Document::Writer {
    const Document& doc;
    Out& out;
    std::string quoted;

    // A line break and the indent of `depth`, after a comma when `comma`.
    void newline(int depth, bool comma) {
        const std::size_t n = static_cast<std::size_t>(depth) * 2;
        // Always writes the comma and steps past it only when comma is set; otherwise the line
        // break overwrites it. n+2 leaves room for both.
        char* p = out.room(n + 2);
        *p = ',';
        p += comma;
        *p++ = '\n';
        std::memset(p, ' ', n);
        out.done(p + n);
    }

    // Quoted, then `after`; false when a decoded string is not valid UTF-8.
    bool string(const Document::Value& s, std::string_view after) {
        auto bytes = doc.bytes(s);
        // Decoded strings are requoted through append_quoted, which fails on invalid UTF-8.
        // Strings still in the text were read as quoted JSON, so their bytes, escapes included,
        // are copied between the quotes.
        if (s.form() == Form::decoded) {
            quoted.clear();
            if (!detail::append_quoted(quoted, bytes)) return false;
            quoted += after;
            out.put(quoted);
            return true;
        }
        char* p = out.room(bytes.size() + 2 + after.size());
        *p++ = '"';
        std::memcpy(p, bytes.data(), bytes.size());
        p += bytes.size();
        *p++ = '"';
        std::memcpy(p, after.data(), after.size());
        out.done(p + after.size());
        return true;
    }

    bool value(const Document::Value& v, int depth) {
        switch (v.kind()) {
            case Kind::Null: out.put("null"); return true;
            case Kind::False: out.put("false"); return true;
            case Kind::True: out.put("true"); return true;
            case Kind::Int: {
                // 24 bytes hold any 64-bit integer, which needs at most 20 characters including a
                // sign.
                char* p = out.room(24);
                out.done(std::to_chars(p, p + 24, std::bit_cast<std::int64_t>(v.x)).ptr);
                return true;
            }
            case Kind::UInt: {
                char* p = out.room(24);
                out.done(std::to_chars(p, p + 24, v.x).ptr);
                return true;
            }
            case Kind::Float: {
                double d = std::bit_cast<double>(v.x);
                if (!std::isfinite(d)) {  // only from set(); written as the tree writer does
                    out.put("null");
                    return true;
                }
                out.done(detail::put_double(out.room(32), d));
                return true;
            }
            case Kind::String: return string(v, "");
            case Kind::Array:
            case Kind::Object: {
                // A container that is still a span was never expanded, so nothing under it can
                // have been edited, and its text is copied.
                if (v.form() == Form::span) {
                    out.put(doc.text_.data() + v.x, v.len() & kSpanBytes);
                    return true;
                }
                if (v.form() == Form::verbatim) {
                    // The slot before the kids holds the text's start (x) and end (tag). An edited
                    // start inside that range means this container or one inside it changed. For
                    // example, if the root spans 0..500 and an object at 120 was edited, both are
                    // rebuilt and their other kids are still copied.
                    const Document::Value& span = doc.slots_[v.x - 1];
                    if (std::none_of(doc.edited_.begin(), doc.edited_.end(), [&](std::uint64_t at) { return span.x <= at && at < span.tag; })) {
                        out.put(doc.text_.data() + span.x, span.tag - span.x);
                        return true;
                    }
                }
                const bool object = v.kind() == Kind::Object;
                const std::size_t n = v.len();
                if (n == 0) {
                    out.put(object ? "{}" : "[]");
                    return true;
                }
                // Uses the layout that line_break() checks for: a line break and indent before
                // each kid, a comma before all but the first, and the closing bracket on its own
                // line at the container's indent.
                out.put(object ? "{" : "[");
                const Document::Value* kid = doc.slots_.data() + v.x;
                for (std::size_t k = 0; k < n; ++k) {
                    newline(depth + 1, k > 0);
                    // Object kids alternate key and value, so kid advances twice for each member.
                    if (object && !string(*kid++, ": ")) return false;
                    if (!value(*kid++, depth + 1)) return false;
                }
                newline(depth, false);
                out.put(object ? "}" : "]");
                return true;
            }
        }
        return true;
    }
};

Result<Document> Document::parse(std::string text) {
    Document d;
    d.text_ = std::move(text);
    // Reserved, not touched: about one slot in every 16 bytes or fewer in the files this is for.
    d.slots_.reserve(d.text_.size() / 16 + 16);
    std::vector<Value> scratch;
    // The builder writes into d's slots_ and arena_ through its pointer; scratch is used only
    // while parsing.
    auto r = detail::Parser<Builder>(d.text_, Builder{&d, &scratch}).run();
    if (!r) return fail(r.error());
    d.root_ = r->v;
    // Values hold offsets into text_ and arena_ and slot indices rather than pointers, so moving d
    // out leaves them valid.
    return d;
}

Document Document::from_json(const Json& value) {
    Document d;
    d.root_ = d.from_tree(value);
    return d;
}

Result<std::string> Document::dump_pretty() const {
    Out out(text_.size() + text_.size() / 8 + 256);
    Writer w{*this, out, {}};
    // The only failure is a decoded string that is not valid UTF-8.
    if (!w.value(root_, 0)) return fail(kInvalidUtf8Path);
    return std::move(out).finish();
}

std::string_view Document::bytes(const Value& s) const {
    const std::string& where = s.form() == Form::decoded ? arena_ : text_;
    return std::string_view(where).substr(s.x, s.len());
}

Document::Value Document::arena_string(std::string_view decoded) {
    const std::size_t at = arena_.size();
    arena_ += decoded;
    return Value::make(Kind::String, at, decoded.size(), Form::decoded);
}

// Values built from a tree are never verbatim, and their strings and keys go into arena_.
Document::Value Document::from_tree(const Json& j) {
    using T = nlohmann::json::value_t;
    switch (j.type()) {
        case T::boolean: return Value::make(j.get<bool>() ? Kind::True : Kind::False);
        case T::number_integer: return Value::make(Kind::Int, std::bit_cast<std::uint64_t>(j.get<std::int64_t>()));
        case T::number_unsigned: return Value::make(Kind::UInt, j.get<std::uint64_t>());
        case T::number_float: return Value::make(Kind::Float, std::bit_cast<std::uint64_t>(j.get<double>()));
        case T::string: return arena_string(j.get_ref<const std::string&>());
        case T::array:
        case T::object: {
            // The kids' own containers take their places first; a tree's object is sorted.
            std::vector<Value> kids;
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (j.is_object()) kids.push_back(arena_string(it.key()));
                kids.push_back(from_tree(*it));
            }
            // Recursion has already appended the slots of nested containers, so this container's
            // kids become the last slots, placed after all of those.
            Value c = Value::make(j.is_object() ? Kind::Object : Kind::Array, slots_.size(), j.size());
            slots_.insert(slots_.end(), kids.begin(), kids.end());
            return c;
        }
        default: return Value::make(Kind::Null);  // null; binary values never occur in our trees
    }
}

void Document::normalize(Value& object) {
    const std::size_t first = object.x, n = object.len();
    auto key = [&](std::size_t k) { return bytes(slots_[first + 2 * k]); };
    std::size_t k = 1;
    while (k < n && key(k - 1) < key(k)) ++k;
    if (k >= n) return;
    // Out of order or repeated: rare, so through a copy.
    struct Member {
        Value key, value;
    };
    std::vector<Member> members(n);
    for (k = 0; k < n; ++k) members[k] = {slots_[first + 2 * k], slots_[first + 2 * k + 1]};
    std::stable_sort(members.begin(), members.end(), [&](const Member& a, const Member& b) { return bytes(a.key) < bytes(b.key); });
    std::size_t out = first;
    for (k = 0; k < n; ++k) {
        if (k + 1 < n && bytes(members[k].key) == bytes(members[k + 1].key)) continue;  // a later one wins
        slots_[out++] = members[k].key;
        slots_[out++] = members[k].value;
    }
    object.set_len((out - first) / 2);
    slots_.resize(out);  // the object's kids are the last slots
}

bool Document::is_object(Ref v) const { return at(v).kind() == Kind::Object; }

// Binary search needs keys sorted by bytes; member(), normalize(), a tree's sorted objects, and
// insertion at lower_bound keep them that way.
std::size_t Document::lower_bound(const Value& object, std::string_view key) const {
    std::size_t lo = 0, hi = object.len();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (bytes(slots_[object.x + 2 * mid]) < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

bool Document::has_key_at(const Value& object, std::size_t pos, std::string_view key) const {
    return pos < object.len() && bytes(slots_[object.x + 2 * pos]) == key;
}

// A span is expanded first so that its members have slots; the Ref returned is the value's slot
// index.
std::optional<Document::Ref> Document::find(Ref object, std::string_view key) {
    expand(object);
    const Value& o = at(object);
    if (o.kind() != Kind::Object) return std::nullopt;
    auto pos = lower_bound(o, key);
    if (!has_key_at(o, pos, key)) return std::nullopt;
    return o.x + 2 * pos + 1;
}

void Document::expand(Ref v) {
    const Value c = at(v);
    if (c.form() != Form::span) return;
    std::vector<Value> scratch;
    Builder b{this, &scratch};
    b.depth = static_cast<int>(c.len() >> 48);
    // With span_depth one past the span's own depth, this container gets slots while its nested
    // verbatim containers become spans again. For example, a span at depth 2 opens at 3 and closes
    // back at 2, below 3.
    b.span_depth = b.depth + 1;
    // Offsets come back relative to the substring, so base turns them into offsets in text_.
    b.base = c.x;
    auto r = detail::Parser<Builder>(std::string_view(text_).substr(c.x, c.len() & kSpanBytes), b).run();
    // This text was read once already, so a failure here means the document's own state is broken.
    if (!r) fatal("a span of a document no longer reads: " + r.error());
    at(v) = r->v;
}

Document::Value& Document::edit(Ref object) {
    Value& o = at(object);
    // The container's start goes into edited_ for the writer, and the value loses its verbatim
    // form; the span slot at x-1 stays, so no other slots move.
    if (o.form() == Form::verbatim) {
        edited_.push_back(slots_[o.x - 1].x);
        o = Value::make(o.kind(), o.x, o.len());
    }
    return o;
}

Document::Ref Document::insert(Ref object, std::size_t pos, Value key, Value value) {
    edit(object);
    const std::size_t from = at(object).x, n = 2 * at(object).len();
    // Kids that are not the last slots are copied to the end, and the old slots are left as they
    // were. Worked: kids at 10..13 with 30 slots move to 30..33, and pos 1 puts the new pair at
    // 32..33, pushing the old second member to 34..35; the Ref returned is 33.
    if (from + n != slots_.size()) {
        // Reserved once, for the copy plus the two new slots.
        slots_.reserve(slots_.size() + n + 2);
        for (std::size_t k = 0; k < n; ++k) slots_.push_back(slots_[from + k]);
        at(object).x = slots_.size() - n;
    }
    const std::size_t slot = at(object).x + 2 * pos;
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(slot), {key, value});
    at(object).set_len(n / 2 + 1);
    return slot + 1;
}

Document::Ref Document::member_for_writing(Ref object, std::string_view key) {
    if (auto v = find(object, key)) return *v;
    // A missing key is added holding an empty object; its first insert moves its empty kids to the
    // end of slots_ unless they already end there.
    return insert(object, lower_bound(at(object), key), arena_string(key), Value::make(Kind::Object));
}

void Document::erase(Ref object, std::string_view key) {
    expand(object);
    auto pos = lower_bound(at(object), key);
    // A missing key changes nothing, and the container stays verbatim.
    if (!has_key_at(at(object), pos, key)) return;
    Value& o = edit(object);
    // Later members shift down by one pair; the last pair's old slots stay in place but fall
    // outside len.
    auto first = slots_.begin() + static_cast<std::ptrdiff_t>(o.x);
    std::copy(first + static_cast<std::ptrdiff_t>(2 * pos + 2), first + static_cast<std::ptrdiff_t>(2 * o.len()),
              first + static_cast<std::ptrdiff_t>(2 * pos));
    o.set_len(o.len() - 1);
}

void Document::set(Ref object, std::string_view key, const Json& value) {
    expand(object);
    // The new value's slots are built before o is taken, since from_tree may grow slots_ and move
    // it.
    Value v = from_tree(value);
    const Value& o = at(object);
    auto pos = lower_bound(o, key);
    // edit() runs before the write so that the writer knows this object changed.
    if (has_key_at(o, pos, key)) slots_[edit(object).x + 2 * pos + 1] = v;
    else insert(object, pos, arena_string(key), v);
}

Json Document::to_json(Ref v) const { return to_json(at(v)); }

Json Document::to_json(const Value& v) const {
    switch (v.kind()) {
        case Kind::Null: return nullptr;
        case Kind::False: return false;
        case Kind::True: return true;
        case Kind::Int: return std::bit_cast<std::int64_t>(v.x);
        case Kind::UInt: return v.x;
        case Kind::Float: return std::bit_cast<double>(v.x);
        case Kind::String: {
            // Plain and decoded strings already hold their content; escaped strings are still in
            // their JSON form.
            if (v.form() != Form::escaped) return std::string(bytes(v));
            std::string s;
            detail::unescape(bytes(v), s);
            return s;
        }
        case Kind::Array: {
            // A span is read again from its text; that text parsed before, so the result is used
            // as a success.
            if (v.form() == Form::span) return *json::parse(std::string_view(text_).substr(v.x, v.len() & kSpanBytes));
            Json a = Json::array();
            for (std::size_t k = 0; k < v.len(); ++k) a.push_back(to_json(slots_[v.x + k]));
            return a;
        }
        case Kind::Object: {
            if (v.form() == Form::span) return *json::parse(std::string_view(text_).substr(v.x, v.len() & kSpanBytes));
            Json o = Json::object();
            for (std::size_t k = 0; k < v.len(); ++k)
                o[std::string(bytes(slots_[v.x + 2 * k]))] = to_json(slots_[v.x + 2 * k + 1]);
            return o;
        }
    }
    return nullptr;
}

}  // namespace brimor::json
