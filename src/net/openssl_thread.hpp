#pragma once
// OpenSSL keeps an error queue and random generators per thread and frees them when the thread
// ends, unless its own clean-up at exit has run first: the pools' threads outlive it, so their
// state would be lost, not freed. Each use of OpenSSL here (a request, a digest) releases its
// thread's state when it is done; the next use on that thread makes it anew.
#include <openssl/crypto.h>

namespace brimor::net::detail {

struct ReleaseOpensslThreadState {
    ReleaseOpensslThreadState() = default;
    ReleaseOpensslThreadState(const ReleaseOpensslThreadState&) = delete;
    ReleaseOpensslThreadState& operator=(const ReleaseOpensslThreadState&) = delete;
    ~ReleaseOpensslThreadState() { OPENSSL_thread_stop(); }
};

}  // namespace brimor::net::detail
