#include <iostream>

#include "testhost/modes.hpp"

namespace brimor::testhost {

int serve(const std::shared_ptr<ConsoleApp>&, const std::vector<std::string>&) {
    std::cerr << "serve: not available in this build\n";
    return 2;
}

}  // namespace brimor::testhost
