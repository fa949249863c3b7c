#include "documentsfolder.h"

// windows.h first: the shell's headers need its types.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

QString documentsFolder()
{
    wchar_t *path = nullptr;
    const HRESULT result
        = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DONT_VERIFY, nullptr, &path);
    const QString folder = SUCCEEDED(result) && path ? QString::fromWCharArray(path) : QString();
    CoTaskMemFree(path);
    return folder;
}
