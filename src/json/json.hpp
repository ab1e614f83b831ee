#pragma once
// Strict JSON text reading with exact, positioned error messages, and the two writers.
// nlohmann::json holds the trees and writes the output; its parser's messages and leniency do
// not match what callers and users see, so the reader below is our own thin layer over it.
//
// The value types and their jobs:
//   Json   a foreign file, read, edited and written back (Claude Desktop's configuration), and
//          any parsed value: objects sorted by key bytes, as the configuration is written
//   OJson  what the program writes in its own order: replies to the page, its own records
//   Node   a text read for a record: positions for messages, repeated keys kept to refuse them
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace brimor::json {

using Json = nlohmann::json;           // objects keep keys sorted by their UTF-8 bytes
using OJson = nlohmann::ordered_json;  // replies and records: keys in field order

inline constexpr int kMaxDepth = 128;

// A parsed value that remembers where it stood in the text and keeps repeated keys, for the
// record reader's positioned messages and duplicate-field check.
struct Node {
    enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool b = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::string s;
    std::vector<Node> items;
    struct Member;
    std::vector<Member> members;
    std::size_t start = 0;  // offset of the first byte
    std::size_t end = 0;    // offset just after the last byte
};

struct Node::Member {
    std::string key;
    std::size_t key_end = 0;  // offset just after the key's closing quote
    Node value;
};

// The whole text must be one value with only white space around it.
Result<Node> parse_node(std::string_view text);
Result<Json> parse(std::string_view text);
Json to_json(const Node& node);  // repeated keys: the last one wins
Node from_json(const Json& value);  // no positions
Node from_json(const OJson& value);

// "{message} at line {L} column {C}" for the byte at `pos` (pos = offset + 1 of the offending
// byte, or the offset just after a consumed value).
std::string at_position(std::string_view message, std::string_view text, std::size_t pos);

// Two-space indent, "{}" and "[]" for empty containers, non-ASCII as UTF-8. No trailing newline.
Result<std::string> dump_pretty(const Json& value);
Result<std::string> dump_pretty(const OJson& value);
// Room for `n` bytes in `out`, asked for before a long string goes in: the caller chooses the
// buffer (the os layer's reserve_fresh gives one the system backs with huge pages).
using MakeRoom = void (*)(std::string& out, std::size_t n);
// No spaces or newlines. Fails with "path contains invalid UTF-8 characters" on bad strings.
// Without `make_room` the room is a plain reserve.
Result<std::string> dump_compact(const OJson& value, MakeRoom make_room = nullptr);

// The ways a string is put between quotes.
enum class Quoting {
    // The writers': the quote, the back slash and control characters escaped (\b \f \n \r \t,
    // the others as \u00xx); everything else as it is. Invalid UTF-8 is refused.
    Json,
    // A literal for a script, ASCII only: as Json, and DEL and every character beyond ASCII as
    // lowercase \uXXXX (a surrogate pair above U+FFFF). Invalid UTF-8 is refused.
    Ascii,
    // A string quoted inside a message: only the quote, the back slash, \n, \r and \t escaped;
    // every other byte as it is, valid UTF-8 or not.
    Message,
};
// Appends `s` quoted. False when it is refused, with part of it appended.
bool append_quoted(std::string& out, std::string_view s, Quoting how = Quoting::Json);
// A double as the writers put it: the shortest digits that read back, plain for
// 1e-4 <= |x| < 1e15 ("100.0" for an exact integer), otherwise with a bare exponent ("1e21").
std::string format_double(double value);

}  // namespace brimor::json
