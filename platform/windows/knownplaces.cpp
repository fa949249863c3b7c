#include "knownplaces.h"

// windows.h first: the shell's headers need its types.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

namespace {

QString knownFolder(REFKNOWNFOLDERID id)
{
    wchar_t *path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    const QString folder = SUCCEEDED(result) && path ? QString::fromWCharArray(path) : QString();
    CoTaskMemFree(path);
    return folder;
}

} // namespace

QString KnownPlaces::documents()
{
    return knownFolder(FOLDERID_Documents);
}

QString KnownPlaces::profile()
{
    return knownFolder(FOLDERID_Profile);
}

QString KnownPlaces::roamingAppData()
{
    return knownFolder(FOLDERID_RoamingAppData);
}

std::optional<QString> KnownPlaces::wechatFileSavePath()
{
    const wchar_t *const key = L"Software\\Tencent\\WeChat";
    const wchar_t *const value = L"FileSavePath";
    DWORD bytes = 0;
    // RRF_RT_REG_SZ takes REG_EXPAND_SZ too and expands it; the size asked
    // first includes the final null.
    const DWORD flags = RRF_RT_REG_SZ;
    if (RegGetValueW(HKEY_CURRENT_USER, key, value, flags, nullptr, nullptr, &bytes)
            != ERROR_SUCCESS
        || bytes < sizeof(wchar_t))
        return std::nullopt;
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = DWORD(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, key, value, flags, nullptr, text.data(), &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    return QString::fromWCharArray(text.data());
}

QString KnownPlaces::nativeHome()
{
    return QString();
}

QString KnownPlaces::nativeDocuments()
{
    return QString();
}
