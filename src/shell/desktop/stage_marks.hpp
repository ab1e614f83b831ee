#pragma once
// Start-up stage timestamps for bench/startup.sh. Only a build configured with
// -DBRIMOR_BENCH_STAGES=ON records them (to the file named by BENCH_STAGES_FILE, in milliseconds
// since BENCH_T0_MS, the benchmark's wall-clock time of the exec); in every other build the marks
// compile to nothing.
#ifdef BRIMOR_BENCH_STAGES
#include <string>

class wxWebView;

namespace brimor::shell::bench {

void mark(const std::string& stage);
// Adds the page-side probe (after the bridge), notes the first command and, a moment later,
// writes the page's own timings.
void watch_page(wxWebView& view);

}  // namespace brimor::shell::bench

#define BRIMOR_STAGE(name) ::brimor::shell::bench::mark(name)
#define BRIMOR_WATCH_PAGE(view) ::brimor::shell::bench::watch_page(view)
#else
#define BRIMOR_STAGE(name) ((void)0)
#define BRIMOR_WATCH_PAGE(view) ((void)0)
#endif
