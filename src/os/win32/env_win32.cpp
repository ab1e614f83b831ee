// Known folders, environment variables and the temp folder on Win32.
#include <windows.h>
#include <shlobj.h>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/test_switches.hpp"
#include "os/win32/text_win32.hpp"

namespace brimor::os {

std::optional<std::string> env_var(std::string_view name) {
    auto wname = win32::to_wide(name, "");
    if (!wname || wname->empty()) return std::nullopt;
    std::wstring buf(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        DWORD n = ::GetEnvironmentVariableW(wname->c_str(), buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            // Zero is also the length of a variable that is set and empty.
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < buf.size()) {
            buf.resize(n);
            return win32::from_wide(buf);
        }
        buf.resize(n);  // n counts the terminator here
    }
}

void set_env_var_for_tests(std::string_view name, const std::optional<std::string>& value) {
    auto wname = win32::to_wide(name, "");
    if (!wname) return;
    std::optional<std::wstring> wvalue;
    if (value) {
        auto w = win32::to_wide(*value, "");
        if (!w) return;
        wvalue = std::move(*w);
    }
    // The C runtime keeps its own copy for getenv; it removes a variable set to the empty text,
    // so the system's block is written after it.
    ::_wputenv_s(wname->c_str(), wvalue ? wvalue->c_str() : L"");
    ::SetEnvironmentVariableW(wname->c_str(), wvalue ? wvalue->c_str() : nullptr);
}

std::optional<std::filesystem::path> known_folder_path(KnownFolder folder) {
    if (auto o = detail::known_folder_override(folder)) return *o;
    const KNOWNFOLDERID* id = nullptr;
    switch (folder) {
        case KnownFolder::Profile: id = &FOLDERID_Profile; break;
        case KnownFolder::RoamingAppData: id = &FOLDERID_RoamingAppData; break;
        case KnownFolder::LocalAppData: id = &FOLDERID_LocalAppData; break;
    }
    if (!id) return std::nullopt;
    PWSTR out = nullptr;
    HRESULT hr = ::SHGetKnownFolderPath(*id, 0, nullptr, &out);
    std::optional<std::filesystem::path> result;
    if (SUCCEEDED(hr) && out) result = std::filesystem::path(std::wstring(out));
    ::CoTaskMemFree(out);  // also after a failure, as the call's contract asks
    return result;
}

std::filesystem::path temp_dir() {
    // GetTempPathW reads TMP, then TEMP, then USERPROFILE, then the Windows folder.
    std::wstring buf(MAX_PATH + 1, L'\0');
    DWORD n = ::GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    if (n > buf.size()) {
        buf.resize(n);
        n = ::GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    }
    buf.resize(n);
    // It ends with a separator; the folder itself is meant.
    if (buf.size() > 3 && (buf.back() == L'\\' || buf.back() == L'/')) buf.pop_back();
    return std::filesystem::path(std::move(buf));
}

}  // namespace brimor::os
