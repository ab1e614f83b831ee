// The smallest wxWebView program that does what the desktop program's start-up does up to its
// first command: one window, one web view, a one-line page posting one message to the native
// side, which then appends a line to the file named by BENCH_MARK_FILE. When BENCH_STAGES_FILE is
// set it also notes the start-up stages it shares with the desktop program, as the desktop
// program's benchmark build does (milliseconds since BENCH_T0_MS, the benchmark's exec time).
#include <wx/wx.h>
#include <wx/webview.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

void mark(const char* stage) {
    static const char* file = std::getenv("BENCH_STAGES_FILE");
    static const char* t0 = std::getenv("BENCH_T0_MS");
    if (!file || !t0) return;
    using namespace std::chrono;
    double now = duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%.1f\t%s\n", now - std::strtod(t0, nullptr), stage);
        std::fclose(f);
    }
}

// Runs before main: the same moment the desktop program's "main entered" notes.
const bool kMainEntered = (mark("main entered"), true);

}  // namespace

class MinApp : public wxApp {
public:
    bool OnInit() override {
        mark("window system ready");
        auto* frame = new wxFrame(nullptr, wxID_ANY, "min webview");
        auto* view = wxWebView::New(frame, wxID_ANY);
        mark("web view created");
        view->AddScriptMessageHandler("bench");
        view->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [](wxWebViewEvent&) {
            mark("first command received");
            if (const char* mark_file = std::getenv("BENCH_MARK_FILE")) {
                if (FILE* f = std::fopen(mark_file, "a")) {
                    std::fputs("message\n", f);
                    std::fclose(f);
                }
            }
        });
        frame->SetClientSize(720, 660);
        frame->Show();
        mark("page requested");
        view->SetPage("<script>window.bench.postMessage('ready')</script>", "about:blank");
        return true;
    }
};

wxIMPLEMENT_APP(MinApp);
