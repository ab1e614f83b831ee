// brimor-testhost [--events FILE] [--base NAME=URL]... invoke COMMAND [JSON-ARGUMENTS]
// Runs one command through the real dispatcher, as scripts and browser tests reach the back end.
// brimor-testhost [OPTIONS] startup
// Runs the setup hook with its start-up duties as the program does; the hook's error text, alone,
// goes to standard error.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "lib/app_main.hpp"
#include "lib/dispatcher.hpp"
#include "log/log.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path_list.hpp"
#include "os/process.hpp"
#include "os/program.hpp"
#include "os/test_switches.hpp"
#include "testhost/console_app.hpp"
#include "testhost/modes.hpp"

using namespace brimor;

namespace {

int usage() {
    std::cerr << "usage: brimor-testhost [--events FILE] [--base NAME=URL]... (invoke COMMAND [JSON] | serve | startup)\n";
    return 2;
}

bool set_base(Endpoints& e, const std::string& option) {
    auto eq = option.find('=');
    if (eq == std::string::npos) return false;
    auto name = option.substr(0, eq), url = option.substr(eq + 1);
    if (name == "zelvane") e.zelvane = url;
    else if (name == "notion") e.notion = url;
    else if (name == "nodejs") e.nodejs = url;
    else if (name == "uv") e.uv = url;
    else if (name == "github-api") e.github_api = url;
    else if (name == "github") e.github = url;
    else return false;
    return true;
}

int invoke(const std::shared_ptr<testhost::ConsoleApp>& app, const std::string& command, const std::string& json_args) {
    CommandArgs args;
    if (!json_args.empty()) {
        auto parsed = json::parse(json_args);
        if (!parsed) {
            std::cerr << "invalid JSON arguments: " << parsed.error() << "\n";
            return 2;
        }
        args.value = std::move(*parsed);
    }
    std::atomic<bool> answered{false};
    Result<std::string> answer = fail("");
    CommandCall call{{command, std::move(args), app}, [&](Result<std::string> r) {
                         // Tasks answer from a worker: hand the answer to the UI queue.
                         app->run_on_ui([&, r = std::move(r)]() mutable {
                             answer = std::move(r);
                             answered = true;
                         });
                     }};
    if (!dispatch_command(std::move(call))) {
        std::cerr << not_found_text(command) << "\n";
        return 1;
    }
    app->run_ui_until([&] { return answered.load(); });
    if (!answer) {
        std::cerr << answer.error() << "\n";
        return 1;
    }
    std::cout << *answer << "\n";
    return 0;
}

// The test kit's sandbox (tests/support/sandbox.cpp) hands its folders to this program through
// the environment, since Windows answers known folders from the user's profile whatever HOME
// says: a path, or an empty value for a folder that cannot be resolved. Only the test host reads
// these; the program itself never does.
void apply_sandbox_folders() {
    const std::pair<const char*, os::KnownFolder> folders[] = {
        {"BRIMOR_TEST_PROFILE_DIR", os::KnownFolder::Profile},
        {"BRIMOR_TEST_ROAMING_DIR", os::KnownFolder::RoamingAppData},
        {"BRIMOR_TEST_LOCAL_DIR", os::KnownFolder::LocalAppData},
    };
    for (auto& [name, folder] : folders) {
        auto v = os::env_var(name);
        if (!v) continue;
        os::set_known_folder_for_tests(folder, v->empty() ? std::nullopt : std::optional(os::path_from_utf8(*v)));
    }
    if (auto v = os::env_var("BRIMOR_TEST_SYSTEM_DIRS")) {
        auto dirs = os::split_paths(*v);
        if (dirs.size() == 2) os::set_system_folders_for_tests(std::pair{os::path_from_utf8(dirs[0]), os::path_from_utf8(dirs[1])});
    }
}

}  // namespace

int main(int argc, char** argv) {
    apply_sandbox_folders();
    // Replies are compared byte for byte; arguments carry paths and JSON in UTF-8.
    os::binary_stdio();
    std::vector<std::string> a = os::program_args(argc, argv);
    std::optional<std::filesystem::path> events;
    Endpoints endpoints = shipped_endpoints();  // each --base replaces one
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        if (a[i] == "--events" && i + 1 < a.size()) events = os::path_from_utf8(a[++i]);
        else if (a[i] == "--base" && i + 1 < a.size()) {
            if (!set_base(endpoints, a[++i])) return usage();
        } else break;
    }
    if (i >= a.size()) return usage();
    // As the program's entry does: the log path first, then the handle as the setup hook stores it.
    init_log_file_path();
    auto app = std::make_shared<testhost::ConsoleApp>(events, endpoints);
    const std::string mode = a[i];
    if (mode == "startup") {
        if (i + 1 != a.size()) return usage();
        if (auto r = setup_app(app); !r) {
            std::cerr << r.error() << "\n";
            return 1;
        }
        return 0;
    }
    // The other modes store the handle without running the start-up duties.
    store_app_handle(app);
    if (mode == "invoke") {
        if (i + 1 >= a.size() || i + 3 < a.size()) return usage();
        return invoke(app, a[i + 1], i + 2 < a.size() ? a[i + 2] : "");
    }
    if (mode == "serve") return testhost::serve(app, std::vector<std::string>(a.begin() + i + 1, a.end()));
    return usage();
}
