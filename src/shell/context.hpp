#pragma once
// The compiled-in description of the application: identity, the one window, the plugins, the
// window icon and the page source. Constant data, built once before the shell runs.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/identity.hpp"
#include "base/result.hpp"

namespace brimor::shell {

struct AppConfig {
    std::string product_name = kProductName;
    std::string version = kAppVersion;
    std::string identifier = kAppIdentifier;
    std::string package_name = kPackageName;
    std::string authors = "Zelvane";
    std::string description = "Zelvane Brimor \u2014 Claude Desktop MCP companion installer";
};

struct WindowConfig {
    std::string label = "main";
    std::string title = kProductName;
    std::string start_page = "index.html";
    int width = 720, height = 660;          // inner size, logical pixels
    int min_width = 640, min_height = 520;  // no maximum
    bool centred = true, resizable = true, maximizable = true, minimizable = true, closable = true;
};

struct PluginConfig {
    std::string name;
    bool open = false;  // the shell-access plugin's open action
};

inline constexpr int kIconSize = 32;
using WindowIcon = std::array<std::uint8_t, kIconSize * kIconSize * 4>;  // RGBA, 4,096 bytes

// The asset table's scheme and origin in release builds; the development server otherwise.
inline constexpr const char* kAssetScheme = "brimor";
inline constexpr const char* kAssetOrigin = "brimor://app";
inline constexpr const char* kDevServerOrigin = "http://localhost:1420";

struct AppContext {
    AppConfig config;
    std::vector<WindowConfig> windows;
    std::vector<PluginConfig> plugins;  // in registration order
    const WindowIcon* icon = nullptr;
    bool dev_server = false;            // load the page from the development server
    std::string page_origin;            // kAssetOrigin or kDevServerOrigin
    std::string start_url() const { return page_origin + "/" + windows.front().start_page; }
};

// The body of the context-creation thread.
Result<AppContext> build_generated_context();

// The brand mark (the same drawing as the page's header logo).
const WindowIcon& window_icon();

}  // namespace brimor::shell
