// The smallest wxWebView program that does what the desktop program's start-up does up to its
// first command: one window, one web view, a one-line page posting one message to the native
// side, which then appends a line to the file named by BENCH_MARK_FILE.
#include <wx/wx.h>
#include <wx/webview.h>

#include <cstdio>
#include <cstdlib>

class MinApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "min webview");
        auto* view = wxWebView::New(frame, wxID_ANY);
        view->AddScriptMessageHandler("bench");
        view->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [](wxWebViewEvent&) {
            if (const char* mark = std::getenv("BENCH_MARK_FILE")) {
                if (FILE* f = std::fopen(mark, "a")) {
                    std::fputs("message\n", f);
                    std::fclose(f);
                }
            }
        });
        frame->SetClientSize(720, 660);
        frame->Show();
        view->SetPage("<script>window.bench.postMessage('ready')</script>", "about:blank");
        return true;
    }
};

wxIMPLEMENT_APP(MinApp);
