// Start-up stage timestamps (benchmark builds only; see stage_marks.hpp). Each line of the stages
// file is "MILLISECONDS<TAB>STAGE", the time since the benchmark's exec of the program.
#include "shell/desktop/stage_marks.hpp"

#include <wx/timer.h>
#include <wx/webview.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/desktop/engine.hpp"

namespace brimor::shell::bench {

namespace {

double epoch_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

void write_line(double at_epoch_ms, const std::string& stage) {
    static std::mutex mu;
    static const char* file = std::getenv("BENCH_STAGES_FILE");
    static const double t0 = [] {
        const char* t = std::getenv("BENCH_T0_MS");
        return t ? std::strtod(t, nullptr) : epoch_ms();
    }();
    if (!file) return;
    std::lock_guard lk(mu);
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%.1f\t%s\n", at_epoch_ms - t0, stage.c_str());
        std::fclose(f);
    }
}

// Runs in the page before its own scripts, after the bridge: notes when the page sends its first
// command, and the first frame after it, and on request posts the page's own timings (wall-clock
// milliseconds) to the port behind kTimingsPrefix. (A script's result would need wx's
// RunScriptAsync, which evaluates with eval and so fails under the page's policy.)
constexpr const char* kProbe = R"JS((function () {
  var first = 0, frame = 0;
  var port = window.__brimor_ipc;
  if (port && typeof port.postMessage === 'function') {
    window.__brimor_ipc = {
      postMessage: function (m) {
        if (!first) {
          first = performance.now();
          requestAnimationFrame(function () { frame = performance.now(); });
        }
        port.postMessage(m);
      },
    };
  }
  Object.defineProperty(window, '__brimor_stages', {
    value: function () {
      var o = performance.timeOrigin, out = [];
      function add(name, t) { if (typeof t === 'number' && t > 0) out.push([o + t, name]); }
      var n = performance.getEntriesByType('navigation')[0] || {};
      add('page: document received', n.responseEnd);
      add('page: document parsed', n.domInteractive);
      performance.getEntriesByType('resource').forEach(function (r) {
        if (/\.js$/.test(r.name)) add('page: script received ' + r.name.replace(/^.*\//, ''), r.responseEnd);
      });
      add('page: scripts evaluated', n.domContentLoadedEventStart);
      add('page: first command sent', first);
      performance.getEntriesByType('paint').forEach(function (p) { add('page: ' + p.name, p.startTime); });
      add('page: first frame after it', frame);
      add('page: load event', n.loadEventStart);
      port.postMessage('\u0001stages' + JSON.stringify(out));
    },
  });
})();)JS";

// Tells the timings message from the page's envelopes.
constexpr std::string_view kTimingsPrefix = "\x01stages";

void write_timings(const std::string& text) {
    auto rows = nlohmann::json::parse(text, nullptr, false);
    if (!rows.is_array()) return mark("page timings unreadable");
    for (const auto& row : rows)
        if (row.is_array() && row.size() == 2 && row[0].is_number() && row[1].is_string())
            write_line(row[0].get<double>(), row[1].get<std::string>());
    mark("page timings written");
}

}  // namespace

void mark(const std::string& stage) { write_line(epoch_ms(), stage); }

void watch_page(wxWebView& view) {
    view.AddUserScript(kProbe, wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    auto* seen = new bool(false);  // lives as long as the view
    // Bound after the shell's handler, so wx calls it first.
    view.Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [&view, seen](wxWebViewEvent& e) {
        std::string text = e.GetString().utf8_string();
        if (text.starts_with(kTimingsPrefix)) return write_timings(text.substr(kTimingsPrefix.size()));
        e.Skip();  // the shell's own handler answers it
        if (*seen) return;
        *seen = true;
        mark("first command received");
        // The page's timings once its first frames are out.
        auto* timer = new wxTimer;
        timer->Bind(wxEVT_TIMER, [&view, timer](wxTimerEvent&) {
            run_script(view, "window.__brimor_stages()");
            timer->Stop();
        });
        timer->StartOnce(1000);
    });
    mark("page requested");
}

}  // namespace brimor::shell::bench
