/*
 * Checks the JSON reader, the writers and the record reader against exact expected text. The
 * reader cases pin each error message with its line and column, check that numbers are judged by
 * their value rather than their spelling, and check the nesting limit. The writer cases fix the
 * shortest round-trip form for doubles. They also compare the one-pass writer byte for byte with a
 * reference that post-processes the library's own dump through format_double. That comparison is
 * driven by TreeMaker, whose fixed seeds make every failure repeat. The record cases read a small
 * struct from object and array forms, with field callbacks, from text and from an already built
 * value.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "json/json.hpp"
#include "json/record.hpp"

using namespace brimor;

// Columns count bytes read when the error is found, so empty input gives column 0 and three spaces
// give column 3; otherwise the column is the 1-based position of the offending byte. A leading
// UTF-8 byte order mark and comments are both refused as unexpected values.
TEST(JsonReader, ErrorMessagesWithPositions) {
    struct Case {
        std::string text, error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{\n  \"a\": 1,\n}", "trailing comma at line 3 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"// c\n{}", "expected value at line 1 column 1"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        // Invalid UTF-8: at the first non-ASCII byte since the string's start or its last escape.
        {"\"\xC3\xA9\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"a\\n\xC3\xA9\xff\"", "invalid unicode code point at line 1 column 5"},
    };
    // ASSERT_FALSE stops at the first text that unexpectedly reads, so error() is only called on a
    // failure.
    for (auto& c : cases) {
        auto r = json::parse(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// A number is judged by its value: above the largest double it is refused, below the smallest it
// reads as zero of its sign, however many digits or whatever exponent spell it.
TEST(JsonReader, NumbersJudgedByTheirValueNotTheirSpelling) {
    // The zero runs pad the mantissa so that the digits alone are far outside double range while
    // the exponent brings the value back, or the reverse. For example, "1" followed by 400 zeros
    // and "e-50" is 1e350 and is refused, while the same digits with "e-400" read as exactly 1.0.
    const std::string z400(400, '0'), z330(330, '0');
    struct Case {
        std::string text;
        double value;  // when it reads
        // When refused is set, the text must fail with "number out of range" and value is not
        // looked at.
        bool refused = false;
    } cases[] = {
        {"1e400", 0, true},
        {"1" + z400 + "e-50", 0, true},  // 1e350
        {"-1" + z400 + "e-50", 0, true},
        {"1" + z400, 0, true},
        {"0." + z330 + "1e700", 0, true},
        {"1.7976931348623159e308", 0, true},
        {"1e99999999999999999999", 0, true},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0." + z330 + "1", 0.0},  // 1e-331
        {"-0." + z330 + "1", -0.0},
        {"1" + z400 + "e-800", 0.0},
        {"1e-99999999999999999999", 0.0},
        {"2.4703282292062327e-324", 0.0},  // just under half the smallest subnormal
        {"0e99999999999", 0.0},
        {"-0." + z400 + "e999", -0.0},
        // In range, however spelled.
        {"1" + z400 + "e-400", 1.0},
        {"0." + z330 + "1e331", 1.0},
        {"4e-320", 4e-320},  // subnormals keep their value
        {"0." + z330 + "4e11", 4e-320},
        {"2.4703282292062328e-324", 5e-324},
        {"1.7976931348623158e308", 1.7976931348623157e308},
    };
    for (auto& c : cases) {
        // Long texts are cut in the trace to their first 20 and last 10 characters.
        SCOPED_TRACE(c.text.size() > 40 ? c.text.substr(0, 20) + "..." + c.text.substr(c.text.size() - 10) : c.text);
        // Each text is read alone and as the only element of an array, so the rule holds both at
        // top level and inside a container.
        for (const std::string& text : {c.text, "[" + c.text + "]"}) {
            auto tree = json::parse(text);
            auto node = json::parse_node(text);
            if (c.refused) {
                // The error column is the end of the number: its length, plus one for the bracket
                // when wrapped. For example, "1e400" gives column 5 alone and column 6 inside
                // "[1e400]".
                const std::size_t end = text.front() == '[' ? c.text.size() + 1 : c.text.size();
                const std::string error = "number out of range at line 1 column " + std::to_string(end);
                // Comparing with "read" turns an unexpected success into a visible mismatch
                // instead of calling error() on a value.
                EXPECT_EQ(tree ? "read" : tree.error(), error);
                EXPECT_EQ(node ? "read" : node.error(), error);
                continue;
            }
            ASSERT_TRUE(tree) << tree.error();
            ASSERT_TRUE(node) << node.error();
            const json::Json& t = tree->is_array() ? (*tree)[0] : *tree;
            // The tree reader and the node reader must agree, and both must yield a float even for
            // texts spelled like integers.
            const json::Node& n = node->kind == json::Node::Kind::Array ? node->items[0] : *node;
            ASSERT_TRUE(t.is_number_float());
            ASSERT_EQ(n.kind, json::Node::Kind::Float);
            const double d = t.get<double>();
            // Bit patterns are compared because -0.0 == 0.0 would hide a wrong sign on an
            // underflowed value.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(d), std::bit_cast<std::uint64_t>(c.value)) << d;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(n.d), std::bit_cast<std::uint64_t>(c.value)) << n.d;
        }
    }
}

// Depth 128 reads, and one more level fails at column 129, the position of the 129th bracket.
TEST(JsonReader, DepthLimit) {
    std::string ok(128, '['), ok_end(128, ']');
    EXPECT_TRUE(json::parse(ok + ok_end));
    std::string deep(129, '['), deep_end(129, ']');
    EXPECT_EQ(json::parse(deep + deep_end).error(), "recursion limit exceeded at line 1 column 129");
}

TEST(JsonReader, TreesSortKeysKeepLastRepeatAndExactNumbers) {
    auto v = json::parse(R"({"b":1,"a":{"z":true,"y":null},"b":2,"n":12345678901234567890,"m":-5,"f":1e2,"s":"\u00e9\ud83d\ude00\n"})");
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(json::dump_pretty(*v).value(),
              "{\n  \"a\": {\n    \"y\": null,\n    \"z\": true\n  },\n  \"b\": 2,\n  \"f\": 100.0,\n  \"m\": -5,\n"
              "  \"n\": 12345678901234567890,\n  \"s\": \"\xC3\xA9\xF0\x9F\x98\x80\\n\"\n}");
    EXPECT_EQ(json::dump_pretty(json::Json::object()).value(), "{}");
    // OJson keeps insertion order, so "z" stays ahead of "a".
    EXPECT_EQ(json::dump_compact(json::OJson{{"z", json::OJson::array()}, {"a", 1.5}}).value(), R"({"z":[],"a":1.5})");
    EXPECT_EQ(json::dump_compact(json::OJson("\x01\x1f\"\\")).value(), "\"\\u0001\\u001f\\\"\\\\\"");
    // Invalid UTF-8 in a string comes back as an error value with this message, not as an
    // exception.
    EXPECT_EQ(json::dump_compact(json::OJson(std::string("bad\xff"))).error(), "path contains invalid UTF-8 characters");
}

// Each double must print as the given text and read back to the same bits. Exponent form starts at
// 1e15 on the large side and at 1e-5 on the small side. Between those, plain decimals are used,
// and integral values keep ".0".
TEST(JsonWriter, NumbersInTheShortestFormThatReadsBack) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1e2, "100.0"},  // an exact integer keeps a fraction part
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {93.084810634838, "93.084810634838"},  // fewer digits than the library's own writer gives
        {123456789012345.0, "123456789012345.0"},
        {1.5e14, "150000000000000.0"},
        {1e15, "1e15"},  // the switch to exponent form
        {1.25e15, "1.25e15"},
        {1e16, "1e16"},
        {9007199254740993.0, "9.007199254740992e15"},
        {1e21, "1e21"},
        {-1.5e300, "-1.5e300"},
        {1.7976931348623157e308, "1.7976931348623157e308"},  // the largest double
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1e-5, "1e-5"},  // the switch on the small side
        {1e-7, "1e-7"},
        {-2.5e-10, "-2.5e-10"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},  // the smallest normal
        {2.225073858507201e-308, "2.225073858507201e-308"},    // the largest subnormal
        {5e-324, "5e-324"},                                    // the smallest subnormal
    };
    for (auto& c : cases) {
        auto text = json::dump_compact(json::OJson(c.value)).value();
        EXPECT_EQ(text, c.text);
        auto back = json::parse(text);
        ASSERT_TRUE(back && back->is_number_float()) << text;
        double d = back->get<double>();
        // memcmp compares the bytes, so -0.0 reading back as 0.0 would fail.
        EXPECT_EQ(std::memcmp(&d, &c.value, sizeof d), 0) << text << " reads back as another double";
    }
    // Inside strings nothing is touched, and integers stay integers.
    auto tree = json::parse(R"({"1e+21": "1e+21 1.0", "a": [1e+21, 18446744073709551615, -9223372036854775808, -1]})");
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ(json::dump_pretty(*tree).value(),
              "{\n  \"1e+21\": \"1e+21 1.0\",\n  \"a\": [\n    1e21,\n    18446744073709551615,\n"
              "    -9223372036854775808,\n    -1\n  ]\n}");
}

namespace {

// The writer as it was: the library's text, then every number with a fraction or exponent part
// rewritten; strings and integers copied. The one-pass writer must give the same bytes.
template <class J>
Result<std::string> two_pass_dump(const J& v, int indent) {
    std::string text;
    try {
        // The strict handler makes the library throw on invalid UTF-8; the catch turns that into
        // the one-pass writer's message so failures compare equal too.
        text = v.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return fail("path contains invalid UTF-8 characters");
    }
    std::string out;
    // A single scan of the library's text copies strings verbatim, reformats number tokens that
    // have a fraction or exponent, and copies every other byte.
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"') {
            std::size_t j = i + 1;
            while (text[j] != '"') j += text[j] == '\\' ? 2 : 1;
            out.append(text, i, j + 1 - i);
            i = j + 1;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // A number token runs over digits, signs, dots and exponent letters, and ends at the
            // end of the text if nothing else follows.
            std::size_t j = text.find_first_not_of("0123456789+-.eE", i);
            if (j == std::string::npos) j = text.size();
            std::string token = text.substr(i, j - i);
            double d = 0;
            // Tokens without '.', 'e' or 'E' are integers and are copied untouched, so values
            // above 2^53 lose no digits.
            if (token.find_first_of(".eE") != std::string::npos) {
                std::from_chars(token.data(), token.data() + token.size(), d);
                out += json::format_double(d);
            } else {
                out += token;
            }
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Random trees: every kind of value, empty and nested containers, strings of quotes, back
// slashes, control characters, DEL, multi-byte characters and (rarely) invalid bytes, doubles
// from the edge cases and from random bit patterns.
template <class J>
struct TreeMaker {
    std::mt19937_64 rng;
    int pick(int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }

    std::string text(bool allow_invalid) {
        static const char* pieces[] = {"a", "Z", " ", "\"", "\\", "/", "\n", "\r", "\t", "\b", "\f", "\x01", "\x1f",
                                       "\x7f", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF",
                                       "1e+21", "0.1", "C:\\Users"};
        static const char* invalid[] = {"\xff", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"};
        std::string s;
        for (int n = pick(8); n > 0; --n) s += pieces[pick(std::size(pieces))];
        // One string in forty of those allowed to be invalid gets a bad sequence inserted at a
        // random position: a lone byte, an overlong form, an encoded surrogate, a value above
        // U+10FFFF, a truncated sequence or a stray continuation byte.
        if (allow_invalid && pick(40) == 0) s.insert(pick(static_cast<int>(s.size()) + 1), invalid[pick(std::size(invalid))]);
        return s;
    }

    double number() {
        static const double edges[] = {1e21, 1e-7, 1e16, 1e15, 1e-5, 1e-4, 0.1, 100.0, 0.0, -0.0, 5e-324,
                                       2.225073858507201e-308, std::numeric_limits<double>::max(), -1.5e300,
                                       123456789012345.0, 0.30000000000000004, 9007199254740993.0};
        // Half the doubles come from the edge list. The rest are random bit patterns, redrawn
        // until finite, so NaN and infinity stay out of the random corpus.
        if (pick(2)) return edges[pick(std::size(edges))];
        double d;
        do d = std::bit_cast<double>(rng());
        while (!std::isfinite(d));
        return d;
    }

    J make(int depth, bool allow_invalid) {
        // Beyond depth 4 only choices 0 to 6 are drawn, so no new containers start and tree depth
        // stays bounded.
        switch (pick(depth > 4 ? 7 : 9)) {
            case 0: return nullptr;
            case 1: return pick(2) == 0;
            // A random shift spreads integers over every magnitude; the signed shift keeps
            // negative values negative.
            case 2: return static_cast<std::int64_t>(rng()) >> pick(64);
            case 3: return rng() >> pick(64);
            case 4:
            case 5: return number();
            case 6: return text(allow_invalid);
            case 7: {
                J a = J::array();
                for (int n = pick(5); n > 0; --n) a.push_back(make(depth + 1, allow_invalid));
                return a;
            }
            default: {
                J o = J::object();
                // Repeated random keys overwrite each other, so an object can end up with fewer
                // than n members.
                for (int n = pick(5); n > 0; --n) o[text(allow_invalid)] = make(depth + 1, allow_invalid);
                return o;
            }
        }
    }
};

template <class J>
void expect_same_bytes(const J& tree, int indent) {
    // A negative indent selects the compact writer, which is always given the OJson form.
    auto one = indent < 0 ? json::dump_compact(json::OJson(tree)) : json::dump_pretty(tree);
    auto two = two_pass_dump(json::OJson(tree), indent);
    // For sorted trees written pretty, the reference is built from the Json itself rather than
    // from its OJson copy.
    if constexpr (std::is_same_v<J, json::Json>)
        if (indent >= 0) two = two_pass_dump(tree, indent);
    // Both writers must succeed or fail together, and their failure messages must match as well.
    ASSERT_EQ(bool(one), bool(two)) << (two ? *two : two.error());
    if (one) ASSERT_EQ(*one, *two);
    else ASSERT_EQ(one.error(), two.error());
}

}  // namespace

TEST(JsonWriter, OnePassGivesTheTwoPassWritersBytes) {
    TreeMaker<json::Json> sorted{std::mt19937_64{23}};
    TreeMaker<json::OJson> ordered{std::mt19937_64{42}};
    int failures = 0;
    for (int k = 0; k < 3000; ++k) {
        // Every third iteration lets strings carry invalid bytes.
        bool invalid = k % 3 == 0;
        auto s = sorted.make(0, invalid);
        expect_same_bytes(s, 2);
        expect_same_bytes(s, -1);
        auto o = ordered.make(0, invalid);
        expect_same_bytes(o, 2);
        // Counting refused trees proves that the corpus really produced invalid UTF-8 for the
        // final check.
        failures += !json::dump_pretty(o).has_value();
    }
    EXPECT_GT(failures, 10) << "the corpus should reach the invalid-UTF-8 error";
    // Values the library writes in its own way: non-finite numbers as null.
    expect_same_bytes(json::OJson::array({std::nan(""), HUGE_VAL, -HUGE_VAL, 1.5}), 2);
    expect_same_bytes(json::OJson::array({std::nan(""), json::OJson::object(), json::OJson::array()}), -1);
}

namespace {
struct Pair {
    std::string name;
    // Port keeps 7 when the text leaves the field out.
    std::uint16_t port = 7;
};
Result<Pair> read_pair(const json::Node& n, const json::ReadCtx& ctx) {
    Pair p;
    // Each Field holds a name, a reader callback and a third member. That member is null for name
    // and a no-op for port, and the cases below show that a missing name is an error while a
    // missing port keeps its default.
    std::vector<json::Field> f{
        {"name", [&](const json::Node& x) -> Status { auto r = json::read_string(x, ctx); if (!r) return fail(r.error()); p.name = *r; return {}; }, nullptr},
        {"port", [&](const json::Node& x) -> Status { auto r = json::read_u16(x, ctx); if (!r) return fail(r.error()); p.port = *r; return {}; }, [] {}},
    };
    // The first description appears in type errors, and the second in array length errors.
    if (auto s = json::read_record(n, ctx, "struct Pair", "struct Pair with 2 elements", f); !s) return fail(s.error());
    return p;
}
}  // namespace

TEST(RecordReader, ObjectAndArrayFormsFromText) {
    // Unknown keys such as "extra" are skipped without error.
    auto ok = json::read_from_text<Pair>(R"({"extra":[1],"name":"a"})", read_pair);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->name, "a");
    EXPECT_EQ(ok->port, 7);
    // The array form fills the fields in declaration order.
    EXPECT_EQ(json::read_from_text<Pair>(R"(["b", 9])", read_pair)->port, 9);

    // Each column is the byte count when the error is found, which is the end of the offending key
    // or value. For example, "70000" ends at byte 24, and the repeated "name" key ends at byte 18.
    struct Case {
        std::string text, error;
    } cases[] = {
        {"{}", "missing field `name` at line 1 column 2"},
        {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"name":"a","port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 24"},
        {R"({"name":"a","port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 21"},
        {R"({"name":"a","port":1.5})", "invalid type: floating point `1.5`, expected u16 at line 1 column 22"},
        // The string as the message quotes it: only the quote, the back slash, \n, \r and \t escaped.
        {R"({"name":"a","port":"q\"\\\n\r\t\b\u0001\u00e9"})",
         "invalid type: string \"q\\\"\\\\\\n\\r\\t\b\x01\xC3\xA9\", expected u16 at line 1 column 46"},
        {"[]", "invalid length 0, expected struct Pair with 2 elements at line 1 column 2"},
        {R"(["a",1,2])", "trailing characters at line 1 column 8"},
        {"null", "invalid type: null, expected struct Pair at line 1 column 4"},
        {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
        {R"({"name":"a"} [)", "trailing characters at line 1 column 14"},
    };
    // As above, ASSERT_FALSE guards the error() call that follows.
    for (auto& c : cases) {
        auto r = json::read_from_text<Pair>(c.text, read_pair);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// Reading from a built value carries no line and column suffix. A too-long array reports its
// length here, where reading from text reports trailing characters.
TEST(RecordReader, FromValueHasNoPositions) {
    auto r = json::read_from_value<Pair>(json::Json::array({"a", 1, 2}), read_pair);
    EXPECT_EQ(r.error(), "invalid length 3, expected fewer elements in array");
    r = json::read_from_value<Pair>(json::Json{{"name", true}}, read_pair);
    EXPECT_EQ(r.error(), "invalid type: boolean `true`, expected a string");
}
