// The strict reader on texts written by hand rather than by a writer, against the library's own
// parser, and the writer's one form for each value.
#include <gtest/gtest.h>

#include <random>

#include "json/json.hpp"

using namespace brimor;

namespace {

// Both readers take the text or both refuse it (the library knows no depth limit), and the tree
// equals the library's and the node tree's.
void expect_read_as_library(const std::string& text) {
    auto tree = json::parse(text);
    auto node = json::parse_node(text);
    ASSERT_EQ(bool(tree), bool(node)) << text;
    if (!tree) {
        ASSERT_EQ(node.error(), tree.error()) << text;
        if (tree.error().starts_with("recursion limit exceeded")) return;
    }
    nlohmann::json theirs = nlohmann::json::parse(text, nullptr, false);
    ASSERT_EQ(bool(tree), !theirs.is_discarded()) << text << "\n" << (tree ? "" : tree.error());
    if (!tree) return;
    ASSERT_EQ(*tree, theirs) << text;
    ASSERT_EQ(json::to_json(*node), *tree) << text;
}

// Texts written by hand, not by a writer: unsorted and repeated keys (also one plain and one
// escaped spelling of the same key), every escape in its writer's form and in others, numbers
// the writers would put otherwise, white space of all four kinds, nesting up to the limit.
struct TextMaker {
    std::mt19937_64 rng;
    int pick(int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }

    std::string ws() {
        static const char* w[] = {"", "", " ", "\n", "\t", "\r", "\n    ", " \r\n\t ", "          "};
        return w[pick(std::size(w))];
    }
    std::string string() {
        static const char* pieces[] = {
            "a", "Z", "key", " ", "~", "\x7f", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "abcdefghijklmnop",
            "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t", "\\u0041", "\\u00e9", "\\u00E9", "\\u0000",
            "\\u0001", "\\u001f", "\\u001F", "\\u0008", "\\u000a", "\\u007f", "\\u2028", "\\ud83d\\ude00",
            "\\uD83D\\uDE00", "C:\\\\Users\\\\name"};
        std::string s = "\"";
        for (int n = pick(7); n > 0; --n) s += pieces[pick(std::size(pieces))];
        return s + "\"";
    }
    std::string key() {
        static const char* keys[] = {"\"a\"", "\"b\"", "\"\\u0061\"", "\"a\\u0000\"", "\"\"", "\"\xC3\xA9\"", "\"\\u00e9\""};
        return pick(3) ? keys[pick(std::size(keys))] : string();
    }
    std::string number() {
        static const char* numbers[] = {
            "0", "-0", "0.0", "-0.0", "1", "-1", "1e2", "1E2", "1e+2", "1e-2", "0.5", "2.50", "1e14", "1e15", "1e-5",
            "93.084810634838", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
            "-9223372036854775809", "123456789012345678901234567890", "1e-400", "-1e-400", "1.5e300", "4.9e-324"};
        if (pick(3)) return numbers[pick(std::size(numbers))];
        return std::to_string(static_cast<std::int64_t>(rng()) >> pick(64));
    }
    std::string value(int depth) {
        switch (pick(depth > 5 ? 6 : 9)) {
            case 0: return "null";
            case 1: return pick(2) ? "true" : "false";
            case 2:
            case 3: return number();
            case 4:
            case 5: return string();
            case 6: {
                std::string s = "[" + ws();
                for (int n = pick(5), k = 0; k < n; ++k) s += (k ? "," : "") + ws() + value(depth + 1) + ws();
                return s + "]";
            }
            default: {
                std::string s = "{" + ws();
                for (int n = pick(6), k = 0; k < n; ++k) s += (k ? "," : "") + ws() + key() + ws() + ":" + ws() + value(depth + 1) + ws();
                return s + "}";
            }
        }
    }
    std::string text() {
        std::string t = ws() + value(0) + ws();
        if (pick(20) == 0) {  // nested around the depth limit
            int depth = 125 + pick(5);
            t = std::string(static_cast<std::size_t>(depth), '[') + t + std::string(static_cast<std::size_t>(depth), ']');
        }
        return t;
    }
    // Truncated, a byte replaced, or a byte put in.
    std::string broken(std::string t) {
        static const char bytes[] = {'"', '\\', ',', ':', '}', ']', '{', '[', '\x01', '\x1f', '\xff', '\xC3', '\x80',
                                     '0', '-', 'e', '.', ' ', 'u', 'x'};
        std::size_t at = rng() % (t.size() + 1);
        switch (pick(3)) {
            case 0: return t.substr(0, at);
            case 1:
                if (at < t.size()) t[at] = bytes[pick(std::size(bytes))];
                return t;
            default: return t.insert(at, 1, bytes[pick(std::size(bytes))]);
        }
    }
};

}  // namespace

TEST(JsonReader, HandWrittenTextsReadAsTheLibraryReadsThem) {
    TextMaker m{std::mt19937_64{7}};
    int valid = 0;
    for (int k = 0; k < 6000; ++k) {
        std::string t = m.text();
        expect_read_as_library(t);
        valid += json::parse(t).has_value();
        for (int b = 0; b < 3; ++b) expect_read_as_library(m.broken(t));
    }
    EXPECT_GT(valid, 3000) << "most made texts should read";
    // Long strings around the eight-byte steps, each with one character the reader must see.
    for (std::size_t n = 0; n < 40; ++n)
        for (const char* odd : {"\\n", "\xC3\xA9", "\x01", "\xC3", "\xff", "\\u00e9", "\"", ""}) {
            std::string s(n, 'x');
            s.insert(n / 2, odd);
            expect_read_as_library("\"" + s + "\"");
            expect_read_as_library("{\"" + s + "\": [" + std::string(n, ' ') + "1]}");
            expect_read_as_library("\"" + s);
        }
}

TEST(JsonWriter, OneFormForEachValue) {
    auto tree = json::parse(
        "{\"b\": [\"x\\/y\", \"\\u00e9\\u0001\\n\", \"C:\\\\a\\\"\"], \"a\": [-0, 1E2, 0.0, 12345678901234567890, 1e-400],"
        " \"b\": {\"\\u0061\": 1, \"a\": 2}}");
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ(json::dump_pretty(*tree).value(),
              "{\n  \"a\": [\n    0,\n    100.0,\n    0.0,\n    12345678901234567890,\n    0.0\n  ],\n"
              "  \"b\": {\n    \"a\": 2\n  }\n}");
    // A text in the writer's own layout comes back as it is; any other spelling or spacing of the
    // same value comes back in that layout.
    const std::string own = "{\n  \"a\": [\n    1,\n    \"x\\\\\\u001f\",\n    [],\n    {\n      \"k\": 2.5\n    }\n  ],\n  \"b\": {}\n}";
    EXPECT_EQ(json::dump_pretty(json::parse(own).value()).value(), own);
    struct Case {
        std::string from, to;
    } cases[] = {
        {"1,", "-0,"}, {"1,", "1e0,"}, {"2.5", "2.50"}, {"2.5", "25e-1"}, {"\\u001f", "\\u001F"}, {"\\u001f\"", "\\u001f\\/\""},
        {"x\\\\", "\\u0078\\\\"}, {"x\\\\", "x\\u005c"}, {"\"k\"", "\"\\u006b\""}, {"[]", "[ ]"}, {"\"b\": {}", "\"b\": {\n  }"},
        {"\"a\": [", "\"a\" : ["}, {"\"a\": [", "\"a\":["}, {"\"a\": [", "\"a\":  ["}, {"    1,", "   1,"}, {"    1,", "\t1,"},
        {"1,\n", "1 ,\n"}, {"1,\n", "1,\r\n"}, {"\n}", "\n }"}, {"\"b\": {}", "\"0\": {}"}, {"\"b\": {}", "\"a\": {}"},
        {"      \"k\": 2.5", "      \"k\": 2.5,\n      \"k\": 3"}, {"      \"k\": 2.5", "      \"l\": 1,\n      \"k\": 2.5"},
    };
    for (auto& c : cases) {
        std::string t = own;
        auto at = t.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        t.replace(at, c.from.size(), c.to);
        auto read = json::parse(t);
        ASSERT_TRUE(read) << t;
        if (read->dump() != json::parse(own)->dump()) continue;  // another value
        EXPECT_EQ(json::dump_pretty(*read).value(), own) << t;
    }
}
