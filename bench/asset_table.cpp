// The asset table's cost per request: the time find_asset takes for each key (lookup and Brotli
// decompression; the first call and the median of later ones) and the sizes involved, in the
// order the page requests its assets at start-up first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"

using namespace brimor;

namespace {

double lookup_ms(std::string_view key, std::size_t* plain) {
    auto t0 = std::chrono::steady_clock::now();
    auto asset = shell::find_asset(key);
    auto t1 = std::chrono::steady_clock::now();
    *plain = asset ? asset->bytes.size() : 0;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main() {
    std::vector<std::string_view> keys = shell::asset_keys();
    // Start-up order: the document, the script and style sheet, then the rest.
    auto rank = [](std::string_view k) {
        if (k == "/index.html") return 0;
        if (k.ends_with(".js")) return 1;
        if (k.ends_with(".css")) return 2;
        return 3;
    };
    std::stable_sort(keys.begin(), keys.end(), [&](auto a, auto b) { return rank(a) < rank(b); });
    std::printf("%-64s %10s %10s %10s\n", "key", "bytes", "first ms", "median ms");
    double first_total = 0;
    std::size_t bytes_total = 0;
    for (auto key : keys) {
        std::size_t plain = 0;
        double first = lookup_ms(key, &plain);
        std::vector<double> later;
        for (int i = 0; i < 50; ++i) later.push_back(lookup_ms(key, &plain));
        std::nth_element(later.begin(), later.begin() + 25, later.end());
        std::printf("%-64s %10zu %10.3f %10.3f\n", std::string(key).c_str(), plain, first, later[25]);
        first_total += first;
        bytes_total += plain;
    }
    std::printf("%zu assets, %zu bytes, first lookups %.3f ms in all\n", keys.size(), bytes_total, first_total);
}
