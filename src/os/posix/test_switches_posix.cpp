// Test switches that only the Windows layer acts on.
#include "os/test_switches.hpp"

namespace brimor::os {

void set_system_folders_for_tests(std::optional<std::pair<std::filesystem::path, std::filesystem::path>>) {}

}  // namespace brimor::os
