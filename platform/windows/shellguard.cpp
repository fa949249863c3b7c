#include "shellguard.h"

#include <windows.h>

#include "reparsetag.h"

ReparseTag::Kind kindAt(const std::wstring &path, std::uint32_t &error)
{
    ReparseTag::Look look;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        look.attributesError = GetLastError();
        return ReparseTag::judge(look, error);
    }
    look.attributesRead = true;
    look.attributes = attributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The directory entry carries the tag (dwReserved0 with the reparse
        // attribute), without opening the item: opening a cloud file could
        // make OneDrive download it.
        WIN32_FIND_DATAW found = {};
        const HANDLE search = FindFirstFileW(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            look.tagError = GetLastError();
        } else {
            FindClose(search);
            look.tagRead = true;
            // The newer of the two looks: the item may have changed between.
            look.attributes = found.dwFileAttributes;
            look.tag = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                ? std::uint32_t(found.dwReserved0)
                : ReparseTag::unknown;
        }
    }
    return ReparseTag::judge(look, error);
}

bool inUseAt(const std::wstring &path)
{
    // What a move needs of the item, shared as widely as a mover can share.
    const HANDLE item = CreateFileW(
        path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (item != INVALID_HANDLE_VALUE) {
        CloseHandle(item);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
        || error == ERROR_USER_MAPPED_FILE;
}

namespace {

// One hook per thread; the count is the thread's own.
thread_local HHOOK hook = nullptr;
thread_local int answered = 0;

bool isDialog(HWND window)
{
    wchar_t name[16] = {};
    // "#32770" is the class of every dialog box, message boxes included.
    return GetClassNameW(window, name, 16) > 0 && lstrcmpW(name, L"#32770") == 0;
}

LRESULT CALLBACK watch(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const HWND window = reinterpret_cast<HWND>(wParam);
        const auto *create = reinterpret_cast<CBT_CREATEWNDW *>(lParam);
        const bool topLevel = !(create->lpcs->style & WS_CHILD);
        if (topLevel && isDialog(window)) {
            // Never shown: made invisible now, and "No" waits in its queue,
            // so the dialog's own loop ends it before it would first show
            // it (when the queue runs empty).
            create->lpcs->style &= ~LONG(WS_VISIBLE);
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
            ++answered;
        }
    } else if (code == HCBT_ACTIVATE && isDialog(reinterpret_cast<HWND>(wParam))) {
        // Should it show after all: "No" once more, as a click would give.
        PostMessageW(reinterpret_cast<HWND>(wParam), WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

NoDialogs::NoDialogs()
{
    if (!hook) {
        hook = SetWindowsHookExW(WH_CBT, watch, nullptr, GetCurrentThreadId());
        m_owner = hook != nullptr;
    }
}

NoDialogs::~NoDialogs()
{
    if (m_owner) {
        UnhookWindowsHookEx(hook);
        hook = nullptr;
    }
}

bool NoDialogs::active() const
{
    return hook != nullptr;
}

int NoDialogs::takeAnswered()
{
    const int count = answered;
    answered = 0;
    return count;
}
