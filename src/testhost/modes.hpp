#pragma once
#include <memory>
#include <string>
#include <vector>

#include "testhost/console_app.hpp"

namespace brimor::testhost {

// Serves the page and the command bridge on 127.0.0.1.
int serve(const std::shared_ptr<ConsoleApp>& app, const std::vector<std::string>& args);

}  // namespace brimor::testhost
