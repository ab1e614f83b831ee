// Windows PATH list rules, kept pure so they are tested on every platform.
#include "os/path_list.hpp"

namespace brimor::os {

// Quotes only toggle a mode in which ';' is kept, and are themselves dropped, so "\"c;d\";e"
// splits into "c;d" and "e"; an unclosed quote keeps every later ';'.
std::vector<std::string> split_paths_windows(std::string_view list) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (char c : list) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Pushed even when empty, so "" gives one empty element and "a;" gives "a" and "".
    out.push_back(std::move(cur));
    return out;
}

Result<std::string> join_paths_windows(const std::vector<std::string>& elements) {
    std::string out;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& e = elements[i];
        // No quoting can carry a quote through the split above, so one such segment fails the
        // whole join.
        if (e.find('"') != std::string::npos) return fail("path segment contains `\"`");
        if (i) out += ';';
        if (e.find(';') != std::string::npos) out += '"' + e + '"';
        else out += e;
    }
    return out;
}

#ifdef _WIN32
std::vector<std::string> split_paths(std::string_view list) { return split_paths_windows(list); }
Result<std::string> join_paths(const std::vector<std::string>& e) { return join_paths_windows(e); }
#endif

}  // namespace brimor::os
