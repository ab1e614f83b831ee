#pragma once
// OpenSSL keeps an error queue and random generators per thread and frees them when the thread
// ends, unless its own clean-up at exit has run first: the pools' threads outlive it, so their
// state would be lost, not freed. Each use of OpenSSL here (a request, a digest) releases its
// thread's state when it is done; the next use on that thread makes it anew.
// Windows builds use Schannel and CNG instead of OpenSSL, so there is nothing to release.
#ifndef _WIN32
#include "net/libraries.hpp"
#endif

namespace brimor::net::detail {

struct ReleaseOpensslThreadState {
    ReleaseOpensslThreadState() {}  // user-provided, so a scope object is not an unused variable
    ReleaseOpensslThreadState(const ReleaseOpensslThreadState&) = delete;
    ReleaseOpensslThreadState& operator=(const ReleaseOpensslThreadState&) = delete;
#ifndef _WIN32
    // Without libcrypto no state was made (libcurl loads the same copy for its TLS).
    ~ReleaseOpensslThreadState() {
        if (auto api = crypto_api()) (*api)->thread_stop();
    }
#endif
};

}  // namespace brimor::net::detail
