// The desktop program's web view with the compiled-in page, driven from a test: each line on
// standard input is a script run in the page (as the shell runs its own); a script reports with
// window.__BRIMOR__.invoke('probe', value), which prints the value as one JSON line on standard
// output. The two link handlers' shell commands are served; the program's commands are not (the
// page ignores their rejection at start-up). "loaded" is printed once the page has loaded; the
// program ends when standard input closes.
#include <wx/wx.h>
#include <wx/webview.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "log/log.hpp"
#include "shell/channel.hpp"
#include "shell/context.hpp"
#include "shell/desktop/engine.hpp"
#include "shell/desktop/web_view.hpp"

using namespace brimor;
using namespace brimor::shell;

namespace {

void print_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Records the page's policy violations from its first script on, for the test to read.
constexpr const char* kViolationRecorder = R"(
window.__violations = [];
document.addEventListener('securitypolicyviolation', function (e) {
  window.__violations.push(e.violatedDirective + ' ' + e.blockedURI);
});
)";

class ProbeFrame : public wxFrame {
public:
    explicit ProbeFrame(const AppContext& ctx) : wxFrame(nullptr, wxID_ANY, "brimor webview probe") {
        view_ = wxWebView::New(this, wxID_ANY);
        if (auto st = prepare_web_view(*view_, ctx); !st) {
            std::fprintf(stderr, "probe: %s\n", st.error().c_str());
            std::exit(2);
        }
        view_->AddUserScript(kViolationRecorder, wxWEBVIEW_INJECT_AT_DOCUMENT_START);
        view_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &ProbeFrame::on_message, this);
        // The view's first load (about:blank, from its creation) may end after this: only the page's counts.
        view_->Bind(wxEVT_WEBVIEW_LOADED, [origin = ctx.page_origin](wxWebViewEvent& e) {
            std::string url = e.GetURL().utf8_string();
            if (url == origin || url.starts_with(origin + "/")) print_line("loaded");
        });
        SetClientSize(720, 660);
        view_->LoadURL(wxString::FromUTF8(ctx.start_url()));
    }

    void run(const std::string& script) { run_script(*view_, script); }

private:
    void on_message(wxWebViewEvent& e) {
        auto envelope = parse_envelope(e.GetString().utf8_string());
        if (!envelope) return;
        auto answer = [this, id = envelope->id](Result<std::string> r) { run(resolve_script(id, r)); };
        if (envelope->cmd == "probe") {
            print_line(envelope->args.value.dump());
            return answer(std::string("null"));
        }
        if (envelope->cmd.starts_with("plugin:"))
            return route_call(envelope->cmd, std::move(envelope->args), nullptr, answer);
        answer(fail("not served by the probe"));
    }

    wxWebView* view_;
};

class ProbeApp : public wxApp {
public:
    bool OnInit() override {
        init_log_file_path();
        auto ctx = build_generated_context();
        if (!ctx) return false;
        auto* frame = new ProbeFrame(*ctx);
        frame->Show();
        std::thread([frame] {
            // Unsynchronised, a line is read a character at a time: 60 ms per MB of script.
            std::ios::sync_with_stdio(false);
            std::string line;
            while (std::getline(std::cin, line))
                wxTheApp->CallAfter([frame, line] { frame->run(line); });
            wxTheApp->CallAfter([] { std::_Exit(0); });
        }).detach();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(ProbeApp);

