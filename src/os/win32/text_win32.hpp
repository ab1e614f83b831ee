#pragma once
// The Win32 layer's text rules: every string that crosses into a wide-character call is
// converted here, and only here. UTF-8 that is not valid never reaches a wide call; UTF-16 from
// the system that is not valid (lone surrogates) becomes U+FFFD where text is only shown, and an
// error where the exact text is needed.
#ifndef _WIN32
#error "Win32 only"
#endif

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brimor::os::win32 {

// Fails with `invalid_text` when the bytes are not valid UTF-8.
Result<std::wstring> to_wide(std::string_view utf8, const char* invalid_text);
// Lossy: lone surrogates become U+FFFD.
std::string from_wide(std::wstring_view wide);
// Exact: fails with `invalid_text` on a lone surrogate.
Result<std::string> from_wide_exact(std::wstring_view wide, const char* invalid_text);

// "{message} (os error {code})" for a Win32 error code.
std::unexpected<std::string> fail_code(DWORD code);
inline std::unexpected<std::string> fail_last() { return fail_code(::GetLastError()); }

// A handle closed when the owner goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset() {
        if (h_) ::CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

}  // namespace brimor::os::win32
