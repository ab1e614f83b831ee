#include <gtest/gtest.h>

#include <cstring>

#include "json/json.hpp"
#include "json/record.hpp"

using namespace brimor;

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
    };
    for (auto& c : cases) {
        auto r = json::parse(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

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
    EXPECT_EQ(json::dump_compact(json::OJson{{"z", json::OJson::array()}, {"a", 1.5}}).value(), R"({"z":[],"a":1.5})");
    EXPECT_EQ(json::dump_compact(json::OJson("\x01\x1f\"\\")).value(), "\"\\u0001\\u001f\\\"\\\\\"");
    EXPECT_EQ(json::dump_compact(json::OJson(std::string("bad\xff"))).error(), "path contains invalid UTF-8 characters");
}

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
struct Pair {
    std::string name;
    std::uint16_t port = 7;
};
Result<Pair> read_pair(const json::Node& n, const json::ReadCtx& ctx) {
    Pair p;
    std::vector<json::Field> f{
        {"name", [&](const json::Node& x) -> Status { auto r = json::read_string(x, ctx); if (!r) return fail(r.error()); p.name = *r; return {}; }, nullptr},
        {"port", [&](const json::Node& x) -> Status { auto r = json::read_u16(x, ctx); if (!r) return fail(r.error()); p.port = *r; return {}; }, [] {}},
    };
    if (auto s = json::read_record(n, ctx, "struct Pair", "struct Pair with 2 elements", f); !s) return fail(s.error());
    return p;
}
}  // namespace

TEST(RecordReader, ObjectAndArrayFormsFromText) {
    auto ok = json::read_from_text<Pair>(R"({"extra":[1],"name":"a"})", read_pair);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->name, "a");
    EXPECT_EQ(ok->port, 7);
    EXPECT_EQ(json::read_from_text<Pair>(R"(["b", 9])", read_pair)->port, 9);

    struct Case {
        std::string text, error;
    } cases[] = {
        {"{}", "missing field `name` at line 1 column 2"},
        {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"name":"a","port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 24"},
        {R"({"name":"a","port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 21"},
        {R"({"name":"a","port":1.5})", "invalid type: floating point `1.5`, expected u16 at line 1 column 22"},
        {"[]", "invalid length 0, expected struct Pair with 2 elements at line 1 column 2"},
        {R"(["a",1,2])", "trailing characters at line 1 column 8"},
        {"null", "invalid type: null, expected struct Pair at line 1 column 4"},
        {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
        {R"({"name":"a"} [)", "trailing characters at line 1 column 14"},
    };
    for (auto& c : cases) {
        auto r = json::read_from_text<Pair>(c.text, read_pair);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(RecordReader, FromValueHasNoPositions) {
    auto r = json::read_from_value<Pair>(json::Json::array({"a", 1, 2}), read_pair);
    EXPECT_EQ(r.error(), "invalid length 3, expected fewer elements in array");
    r = json::read_from_value<Pair>(json::Json{{"name", true}}, read_pair);
    EXPECT_EQ(r.error(), "invalid type: boolean `true`, expected a string");
}
