#include "shell/desktop/desktop_shell.hpp"

#include <wx/wx.h>
#include <wx/webview.h>

#include <atomic>
#include <mutex>

#include "base/identity.hpp"
#include "lib/app_main.hpp"
#include "log/log.hpp"
#include "os/env.hpp"
#include "shell/channel.hpp"
#include "shell/desktop/engine.hpp"
#include "shell/desktop/stage_marks.hpp"
#include "shell/desktop/web_view.hpp"

namespace brimor::shell {

namespace {

// Hand-over to the UI thread from any thread. Once the window has closed the gate is shut and
// later work (a task's late answer, an event) is dropped instead of reaching a dead window or,
// after the loop has ended, a dead application object. It lives for the whole process.
class UiGate {
public:
    void open() {
        std::lock_guard lk(mu_);
        open_ = true;
    }
    void close() {
        std::lock_guard lk(mu_);
        open_ = false;
    }
    void post(std::function<void()> fn) {
        std::lock_guard lk(mu_);
        if (!open_ || !wxTheApp) return;
        wxTheApp->CallAfter([this, fn = std::move(fn)] {
            if (is_open()) fn();
        });
    }

private:
    bool is_open() {
        std::lock_guard lk(mu_);
        return open_;
    }
    std::mutex mu_;
    bool open_ = false;
};

UiGate& ui_gate() {
    static auto* gate = new UiGate;  // never destroyed: workers may still post at exit
    return *gate;
}

// The frame's border and title-bar buttons from the window's settings (all on: wx's default style).
long frame_style(const WindowConfig& w) {
    long style = wxSYSTEM_MENU | wxCAPTION | wxCLIP_CHILDREN;
    if (w.resizable) style |= wxRESIZE_BORDER;
    if (w.maximizable) style |= wxMAXIMIZE_BOX;
    if (w.minimizable) style |= wxMINIMIZE_BOX;
    if (w.closable) style |= wxCLOSE_BOX;
    return style;
}

class MainFrame;
MainFrame* g_frame = nullptr;  // UI thread only; null once the window has closed

class DesktopApp : public AppHandle {
public:
    void emit(std::string_view event, const nlohmann::json& payload) override;
    Result<std::filesystem::path> app_data_dir() const override { return os::roaming_app_dir(kAppIdentifier); }
    void run_on_ui(std::function<void()> fn) override { ui_gate().post(std::move(fn)); }
    const Endpoints& endpoints() const override { return endpoints_; }

private:
    const Endpoints endpoints_ = shipped_endpoints();
};

class MainFrame : public wxFrame {
public:
    MainFrame(const AppContext& ctx, std::shared_ptr<DesktopApp> app)
        : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(ctx.windows.front().title), wxDefaultPosition,
                  wxDefaultSize, frame_style(ctx.windows.front())),
          app_(std::move(app)),
          origin_(ctx.page_origin) {
        BRIMOR_STAGE("frame window made");
        const WindowConfig& w = ctx.windows.front();
        wxImage image(kIconSize, kIconSize, false);
        image.InitAlpha();
        const auto& px = *ctx.window_icon;
        for (int i = 0; i < kIconSize * kIconSize; ++i) {
            image.GetData()[i * 3 + 0] = px[i * 4 + 0];
            image.GetData()[i * 3 + 1] = px[i * 4 + 1];
            image.GetData()[i * 3 + 2] = px[i * 4 + 2];
            image.GetAlpha()[i] = px[i * 4 + 3];
        }
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        SetIcon(icon);
        SetBackgroundColour(wxColour(0x0a, 0x0a, 0x0a));

        BRIMOR_STAGE("frame icon set");
        view_ = create_web_view(*this);
        if (!view_) {
            failure_ = "the web view could not be created";
            return;
        }
        BRIMOR_STAGE("web view created");
        if (auto st = prepare_web_view(*view_, ctx); !st) {
            failure_ = st.error();
            return;
        }
        view_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &MainFrame::on_message, this);
        Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view_, 1, wxEXPAND);
        SetSizer(sizer);
        SetClientSize(FromDIP(wxSize(w.width, w.height)));
        SetMinClientSize(FromDIP(wxSize(w.min_width, w.min_height)));
        if (w.centred) Centre(wxBOTH);
        BRIMOR_WATCH_PAGE(*view_);
        view_->LoadURL(wxString::FromUTF8(ctx.start_url()));
    }

    const std::string& failure() const { return failure_; }

    void run_script(const std::string& script) {
        if (view_) shell::run_script(*view_, script);
    }

private:
    bool from_page_origin(const std::string& url) const {
        return url == origin_ || url.starts_with(origin_ + "/");
    }

    void on_message(wxWebViewEvent& e) {
        // Work-around(wxWidgets 3.2): wx's own message port (engine_wx.cpp) may leave the handler
        // name empty, as its WebKitGTK port does; ours is the only handler, so an empty name is
        // ours. Can go with a wxWidgets whose ports fill the name in.
        if (!e.GetMessageHandler().empty() && e.GetMessageHandler() != kMessageHandler) return;
        // The program's commands are for our own page only, never for a page from elsewhere.
        if (!from_page_origin(view_->GetCurrentURL().utf8_string())) return;
        auto envelope = parse_envelope(e.GetString().utf8_string());
        if (!envelope && !envelope.error().id) {
            log_warn(envelope.error().reason);  // nothing to answer
            return;
        }
        std::string id = envelope ? envelope->id : *envelope.error().id;
        ReplyChannel reply = [id](Result<std::string> answer) {
            ui_gate().post([id, answer = std::move(answer)] {
                if (g_frame) g_frame->run_script(resolve_script(id, answer));
            });
        };
        if (!envelope) return reply(fail(envelope.error().reason));
        route_call(std::move(envelope->cmd), std::move(envelope->args), app_, std::move(reply));
    }

    void on_close(wxCloseEvent& e) {
        ui_gate().close();
        g_frame = nullptr;
        e.Skip();  // default handling destroys the frame; the loop then ends
    }

    std::shared_ptr<DesktopApp> app_;
    std::string origin_;
    wxWebView* view_ = nullptr;
    std::string failure_;
};

void DesktopApp::emit(std::string_view event, const nlohmann::json& payload) {
    // Called from any thread, also with the logger's lock held: only hand over, never wait.
    ui_gate().post([script = emit_script(event, payload)] {
        if (g_frame) g_frame->run_script(script);
    });
}

class BrimorApp : public wxApp {
public:
    explicit BrimorApp(AppContext ctx) : ctx_(std::move(ctx)) {}

    bool OnInit() override {
        if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
            failure_ = "no web view engine is available";
            return false;
        }
        BRIMOR_STAGE("web view engine found");
        SetAppDisplayName(wxString::FromUTF8(ctx_.identity.product_name));
        auto app = std::make_shared<DesktopApp>();
        auto* frame = new MainFrame(ctx_, app);
        if (!frame->failure().empty()) {
            failure_ = frame->failure();
            frame->Destroy();
            return false;
        }
        g_frame = frame;
        ui_gate().open();
        frame->Show();
        frame->Raise();
        // The hook runs before the loop serves anything, so no page call is answered before it.
        if (auto st = setup_app(app); !st) fatal("setup hook failed: " + st.error());
        BRIMOR_STAGE("window shown, setup hook done");
        return true;
    }

    const std::string& failure() const { return failure_; }

private:
    AppContext ctx_;
    std::string failure_;
};

}  // namespace

Result<int> run_desktop_shell(AppContext ctx) {
    auto* app = new BrimorApp(std::move(ctx));
    wxApp::SetInstance(app);
    // The program reads no command-line arguments: the toolkit sees only the program name.
    int argc = 1;
    char name[] = "zelvane-brimor";
    char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) return fail("the window system could not be initialised");
    BRIMOR_STAGE("window system ready");
    if (!wxTheApp->CallOnInit()) {
        std::string why = app->failure().empty() ? "the application could not be started" : app->failure();
        wxEntryCleanup();
        return fail(why);
    }
    int code = wxTheApp->OnRun();
    ui_gate().close();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}

}  // namespace brimor::shell
