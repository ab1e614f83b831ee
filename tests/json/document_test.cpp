#include <gtest/gtest.h>

#include <random>

#include "json/document.hpp"
#include "json/json.hpp"

using namespace brimor;
using json::Document;

namespace {

// The document and the tree read the same text: both refuse it with the same message, or both
// write the same bytes and hold the same value.
void expect_same_as_tree(const std::string& text) {
    auto tree = json::parse(text);
    auto doc = Document::parse(text);
    ASSERT_EQ(bool(tree), bool(doc)) << text << "\n" << (tree ? doc.error() : tree.error());
    if (!tree) {
        ASSERT_EQ(doc.error(), tree.error()) << text;
        return;
    }
    auto want = json::dump_pretty(*tree);
    ASSERT_TRUE(want) << text;
    ASSERT_EQ(doc->dump_pretty().value(), *want) << text;
    ASSERT_EQ(doc->to_json(Document::kRoot), *tree) << text;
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

TEST(JsonDocument, ReadsAndWritesAsTheTree) {
    TextMaker m{std::mt19937_64{7}};
    int valid = 0;
    for (int k = 0; k < 6000; ++k) {
        std::string t = m.text();
        expect_same_as_tree(t);
        valid += json::parse(t).has_value();
        for (int b = 0; b < 3; ++b) expect_same_as_tree(m.broken(t));
    }
    EXPECT_GT(valid, 3000) << "most made texts should read";
    // Long strings around the eight-byte steps, each with one character the reader must see.
    for (std::size_t n = 0; n < 40; ++n)
        for (const char* odd : {"\\n", "\xC3\xA9", "\x01", "\xC3", "\xff", "\\u00e9", "\"", ""}) {
            std::string s(n, 'x');
            s.insert(n / 2, odd);
            expect_same_as_tree("\"" + s + "\"");
            expect_same_as_tree("{\"" + s + "\": [" + std::string(n, ' ') + "1]}");
            expect_same_as_tree("\"" + s);
        }
}

TEST(JsonDocument, WritesTheTextsOwnBytesOnlyWhereTheWriterWould) {
    auto doc = Document::parse(
        "{\"b\": [\"x\\/y\", \"\\u00e9\\u0001\\n\", \"C:\\\\a\\\"\"], \"a\": [-0, 1E2, 0.0, 12345678901234567890, 1e-400],"
        " \"b\": {\"\\u0061\": 1, \"a\": 2}}");
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->dump_pretty().value(),
              "{\n  \"a\": [\n    0,\n    100.0,\n    0.0,\n    12345678901234567890,\n    0.0\n  ],\n"
              "  \"b\": {\n    \"a\": 2\n  }\n}");
    // The writer's own layout is copied; one token or gap off it and the container is written anew.
    const std::string own = "{\n  \"a\": [\n    1,\n    \"x\\\\\\u001f\",\n    [],\n    {\n      \"k\": 2.5\n    }\n  ],\n  \"b\": {}\n}";
    EXPECT_EQ(Document::parse(own)->dump_pretty().value(), own);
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
        expect_same_as_tree(t);
        auto written = Document::parse(t)->dump_pretty().value();
        if (json::parse(t)->dump() != json::parse(own)->dump()) continue;  // another value
        EXPECT_EQ(written, own) << t;
    }
}

TEST(JsonDocument, EditsAsTheTree) {
    TextMaker m{std::mt19937_64{11}};
    const json::Json entry = {{"command", "C:\\node.exe"}, {"args", {"-y", "\xC3\xA9", "\x01"}}, {"n", -5}, {"f", 0.5}};
    int edits = 0, own = 0;
    for (int k = 0; k < 3000; ++k) {
        std::string t = m.text();
        auto tree = json::parse(t);
        if (!tree || !tree->is_object()) continue;
        // Half of them as the writer puts them, so whole containers are copied from the text,
        // and an edit deep inside must still reach every container around it.
        if (k % 2) {
            t = json::dump_pretty(*tree).value();
            ++own;
        }
        auto doc = Document::parse(t).value();
        ASSERT_EQ(doc.dump_pretty().value(), json::dump_pretty(*tree).value()) << t;
        std::string keys[] = {"a", "b", "", "\xC3\xA9", "zz", "servers"};
        for (int op = 0; op < 6; ++op) {
            const std::string& key = keys[m.pick(std::size(keys))];
            switch (m.pick(3)) {
                case 0:
                    doc.erase(Document::kRoot, key);
                    tree->erase(key);
                    break;
                case 1:
                    doc.set(Document::kRoot, key, entry);
                    (*tree)[key] = entry;
                    break;
                default: {
                    // Into a member object, inserted when missing, or into one inside it.
                    auto inner = doc.member_for_writing(Document::kRoot, key);
                    if (!tree->contains(key)) (*tree)[key] = json::Json::object();
                    json::Json* it = &(*tree)[key];
                    ASSERT_EQ(doc.is_object(inner), it->is_object()) << t;
                    if (!it->is_object()) break;
                    if (auto deeper = doc.find(inner, "a"); deeper && doc.is_object(*deeper) && m.pick(2)) {
                        inner = *deeper;
                        it = &(*it)["a"];
                    }
                    doc.set(inner, "k", entry);
                    (*it)["k"] = entry;
                    doc.erase(inner, "b");
                    it->erase("b");
                }
            }
            ++edits;
            ASSERT_EQ(doc.dump_pretty().value(), json::dump_pretty(*tree).value()) << t;
        }
    }
    EXPECT_GT(edits, 1000);
    EXPECT_GT(own, 250);
    // Only strings that came in through set() can be invalid UTF-8, and they fail as the tree does.
    auto doc = Document::parse("{}").value();
    doc.set(Document::kRoot, "x", json::Json(std::string("bad\xff")));
    EXPECT_EQ(doc.dump_pretty().error(), "path contains invalid UTF-8 characters");
}
