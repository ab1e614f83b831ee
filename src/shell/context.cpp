#include "shell/context.hpp"

#include <cmath>

namespace brimor::shell {

namespace {

constexpr float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Signed-distance style coverage, 4x4 supersampled, so the edges are smooth at 32 px.
WindowIcon make_icon() {
    WindowIcon px{};
    const float n = kIconSize;
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            float tile = 0, mark = 0, t_grad = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    float fx = x + (sx + 0.5f) / 4, fy = y + (sy + 0.5f) / 4;
                    // Rounded square, 1 px margin, corner radius 7.
                    float cx = std::fabs(fx - n / 2) - (n / 2 - 1 - 7), cy = std::fabs(fy - n / 2) - (n / 2 - 1 - 7);
                    float ox = cx > 0 ? cx : 0, oy = cy > 0 ? cy : 0;
                    bool in_tile = std::sqrt(ox * ox + oy * oy) <= 7;
                    // A diamond ring in the middle: |dx|+|dy| between 5 and 10.
                    float d = std::fabs(fx - n / 2) + std::fabs(fy - n / 2);
                    bool in_mark = in_tile && ((d >= 5.5f && d <= 10.5f) || d <= 2.5f);
                    tile += in_tile;
                    mark += in_mark;
                    t_grad += fy / n;
                }
            }
            tile /= 16, mark /= 16, t_grad /= 16;
            // Tile: from the primary green at the top to the accent at the bottom.
            float r = 0x19 + (0x34 - 0x19) * t_grad, g = 0x6d + (0xd3 - 0x6d) * t_grad, b = 0x2f + (0x99 - 0x2f) * t_grad;
            float mr = 0xec, mg = 0xfd, mb = 0xf5;
            float mix = tile > 0 ? clamp01(mark / tile) : 0;
            auto* p = &px[(y * kIconSize + x) * 4];
            p[0] = static_cast<std::uint8_t>(r + (mr - r) * mix);
            p[1] = static_cast<std::uint8_t>(g + (mg - g) * mix);
            p[2] = static_cast<std::uint8_t>(b + (mb - b) * mix);
            p[3] = static_cast<std::uint8_t>(255 * clamp01(tile));
        }
    }
    return px;
}

}  // namespace

const WindowIcon& window_icon() {
    static const WindowIcon icon = make_icon();
    return icon;
}

Result<AppContext> build_generated_context() {
    AppContext ctx;
    ctx.windows.push_back(WindowConfig{});
    ctx.plugins = {PluginConfig{"opener", false}, PluginConfig{"shell", true}};
    ctx.icon = &window_icon();
#ifdef BRIMOR_DEV_SERVER
    ctx.dev_server = true;
    ctx.page_origin = kDevServerOrigin;
#else
    ctx.page_origin = kAssetOrigin;
#endif
    return ctx;
}

}  // namespace brimor::shell
