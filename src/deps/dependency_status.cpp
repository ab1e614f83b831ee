/*
 * Fills a DependencyStatus from the four locators. Node is ready once a runtime is found, uv only
 * when its located file exists, and notebooklm-mcp once found.
 */
#include "deps/dependency_status.hpp"

#include "deps/locators.hpp"
#include "os/fs.hpp"

namespace brimor {

DependencyStatus collect_dependency_status() {
    DependencyStatus s;
    auto node = find_node_runtime();
    auto uv = find_uv_exe();
    auto notebooklm = find_notebooklm_mcp_exe();
    auto nlm = find_nlm_exe();
    if (node) {
        s.node_ready = true;
        s.npx_path = node->node_path;
    }
    if (uv) {
        s.uv_path = *uv;
        s.uv_ready = os::exists(*uv);
    }
    s.notebooklm_ready = notebooklm.has_value();
    s.notebooklm_mcp_path = notebooklm;
    s.nlm_path = nlm;
    return s;
}

}  // namespace brimor
