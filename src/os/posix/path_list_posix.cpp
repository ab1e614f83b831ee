/*
 * Splits a colon-separated path list into its segments and joins segments back into one, refusing
 * any segment that holds a colon; outside Windows these are also the generic split and join.
 */
#include "os/path_list.hpp"

namespace brimor::os {

std::vector<std::string> split_paths_posix(std::string_view list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto pos = list.find(':', start);
        // Each colon yields a segment, so empty input gives one empty string and "a::b" gives "a",
        // "", "b".
        out.emplace_back(list.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return out;
}

Result<std::string> join_paths_posix(const std::vector<std::string>& elements) {
    std::string out;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].find(':') != std::string::npos) return fail("path segment contains separator `:`");
        if (i) out += ':';
        out += elements[i];
    }
    return out;
}

#ifndef _WIN32  // the POSIX rules are pure and built on Windows too
std::vector<std::string> split_paths(std::string_view list) { return split_paths_posix(list); }
Result<std::string> join_paths(const std::vector<std::string>& e) { return join_paths_posix(e); }
#endif

}  // namespace brimor::os
