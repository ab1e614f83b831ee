// The shell's default handler for a URL or a folder, through ShellExecuteExW.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "os/opener.hpp"
#include "os/win32/text_win32.hpp"

namespace brimor::os {

Status open_with_default_handler(std::string_view target) {
    // lpFile is a C string: a NUL would cut the target short, so it is refused as in arguments.
    if (target.find('\0') != std::string_view::npos) return fail("nul byte found in provided data");
    auto wide = win32::to_wide(target, "target is not valid UTF-8");
    if (!wide) return fail(wide.error());
    // The shell may hand the request to COM objects; it asks for a single-threaded apartment.
    HRESULT co = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC: the call returns once the handler was started, so a failure is reported here.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = wide->c_str();
    info.nShow = SW_SHOWNORMAL;
    BOOL ok = ::ShellExecuteExW(&info);
    DWORD err = ok ? ERROR_SUCCESS : ::GetLastError();
    if (SUCCEEDED(co)) ::CoUninitialize();
    if (!ok) return win32::fail_code(err);
    return {};
}

}  // namespace brimor::os
