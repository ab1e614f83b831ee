// UTF-8 and UTF-16 conversion, system error texts, and path text on Windows.
#include "os/win32/text_win32.hpp"

#include "base/text.hpp"
#include "os/fs.hpp"

namespace brimor::os {

namespace win32 {

namespace {

bool is_high(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A high unit counts as paired only when a low unit follows at once; any other surrogate, such as
// a low one first or a high one at the end, is lone.
bool has_lone_surrogate(std::wstring_view w) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (is_high(w[i]) && i + 1 < w.size() && is_low(w[i + 1])) ++i;
        else if (is_high(w[i]) || is_low(w[i])) return true;
    }
    return false;
}

// The system's converter refuses nothing once lone surrogates are gone.
std::string narrow(std::wstring_view w) {
    if (w.empty()) return {};
    // The first call, with no buffer, returns the byte count needed; the second fills a string of
    // exactly that size.
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

Result<std::wstring> to_wide(std::string_view utf8, const char* invalid_text) {
    if (!is_valid_utf8(utf8)) return fail(invalid_text);
    // Empty input returns here because the sizing call reports zero for it, which the check below
    // would treat as invalid text.
    if (utf8.empty()) return std::wstring();
    int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return fail(invalid_text);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string from_wide(std::wstring_view w) {
    if (!has_lone_surrogate(w)) return narrow(w);
    std::wstring fixed(w);
    // Walks like has_lone_surrogate but replaces each lone unit with U+FFFD; a valid pair such as
    // D83D DE00 is skipped whole.
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        if (is_high(fixed[i]) && i + 1 < fixed.size() && is_low(fixed[i + 1])) ++i;
        else if (is_high(fixed[i]) || is_low(fixed[i])) fixed[i] = 0xFFFD;
    }
    return narrow(fixed);
}

Result<std::string> from_wide_exact(std::wstring_view w, const char* invalid_text) {
    if (has_lone_surrogate(w)) return fail(invalid_text);
    return narrow(w);
}

std::unexpected<std::string> fail_code(DWORD code) { return fail(os_error_text(static_cast<int>(code))); }

}  // namespace win32

std::string os_error_text(int code) {
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its pointer through the cast
    // address of buf, which is freed with LocalFree below; language 0 lets the system choose the
    // language.
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string message;
    if (n > 0 && buf) {
        std::wstring_view w(buf, n);
        // The system's texts end with a line break.
        while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'\t'))
            w.remove_suffix(1);
        message = win32::from_wide(w);
    } else {
        message = "Unknown error";
    }
    if (buf) ::LocalFree(buf);
    // Every message, known or not, ends with the numeric code: code 2 gives the system's text
    // followed by " (os error 2)".
    return message + " (os error " + std::to_string(code) + ")";
}

std::string display(const fs::path& p) { return win32::from_wide(p.native()); }

// Unlike display, which replaces a lone surrogate with U+FFFD, this fails on one, so the text
// always converts back to the same path.
Result<std::string> exact_utf8(const fs::path& p) { return win32::from_wide_exact(p.native(), kInvalidUtf8Path); }

fs::path path_from_utf8(std::string_view text) {
    auto w = win32::to_wide(text, kInvalidUtf8Path);
    // Text that is not valid UTF-8 keeps what can be read; the lossy text always converts.
    if (!w) w = win32::to_wide(lossy_utf8(text), kInvalidUtf8Path);
    return fs::path(std::move(*w));
}

std::string path_arg_text(const fs::path& p) { return win32::from_wide(p.native()); }

}  // namespace brimor::os
