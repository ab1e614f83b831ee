#include "commands/runtime.hpp"

namespace brimor {

asio::thread_pool& worker_pool() {
    static asio::thread_pool pool(4);
    return pool;
}

asio::thread_pool& blocking_pool() {
    static asio::thread_pool pool(8);
    return pool;
}

}  // namespace brimor
