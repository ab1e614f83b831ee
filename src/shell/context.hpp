#pragma once
// The compiled-in description of the application: identity, the one window, the plugins, the
// window icon and the page source. Constant data, built once before the shell runs. Every field
// is a fixed setting of the application; the plugin names are the ones page calls carry
// ("plugin:opener|...", "plugin:shell|...").
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/identity.hpp"
#include "base/result.hpp"

namespace brimor::shell {

// Who the program is: the values of base/identity.hpp, and the package information.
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
    // The frame: centred when created; the four flags choose its border and title-bar buttons.
    bool centred = true, resizable = true, maximizable = true, minimizable = true, closable = true;
};

struct PluginConfig {
    std::string name;
    bool open_action_enabled = false;  // the shell-access plugin's "open"
};

inline constexpr int kIconSize = 32;
using WindowIcon = std::array<std::uint8_t, kIconSize * kIconSize * 4>;  // RGBA, 4,096 bytes

// The asset table's scheme and origin in release builds; the development server otherwise.
inline constexpr const char* kAssetScheme = "brimor";
inline constexpr const char* kAssetOrigin = "brimor://app";
inline constexpr const char* kDevServerOrigin = "http://localhost:1420";

struct AppContext {
    AppConfig identity;
    std::vector<WindowConfig> windows;  // the one window, "main"
    std::vector<PluginConfig> plugins;  // in registration order
    const WindowIcon* window_icon = nullptr;
    std::string page_origin;            // kAssetOrigin, or kDevServerOrigin in the development build
    bool page_from_dev_server() const { return page_origin == kDevServerOrigin; }
    std::string start_url() const { return page_origin + "/" + windows.front().start_page; }
};

// The body of the context-creation thread.
Result<AppContext> build_generated_context();

// The brand mark (the same drawing as the page's header logo).
const WindowIcon& window_icon();

}  // namespace brimor::shell
