// Notifications as a balloon of the taskbar's notification area, from a
// hidden window of the console program's own: the notification area needs
// a window to hold its icon, and shows the balloon only while the icon is
// there.

#include "notifier.h"

#include <windows.h>

#include <shellapi.h>

#include <iterator>

#include <QElapsedTimer>

namespace {

// How long the icon, and so its balloon, stays; Windows shows a balloon for
// several seconds and drops it with its icon.
constexpr qint64 shownMilliseconds = 10000;

void copyInto(wchar_t *target, std::size_t size, const QString &text)
{
    const int written = text.left(int(size) - 1).toWCharArray(target);
    target[written] = L'\0';
}

} // namespace

bool Notifier::show(const QString &summary, const QString &body)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"chatsweep-notification";
    // Registered before (by a second call) is as good.
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"chatsweep", WS_OVERLAPPED, 0, 0,
                                  0, 0, nullptr, nullptr, instance, nullptr);
    if (!window)
        return false;

    NOTIFYICONDATAW icon {};
    icon.cbSize = sizeof(icon);
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
    icon.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32516)); // IDI_INFORMATION
    copyInto(icon.szTip, std::size(icon.szTip), summary);
    copyInto(icon.szInfoTitle, std::size(icon.szInfoTitle), summary);
    copyInto(icon.szInfo, std::size(icon.szInfo), body);
    icon.dwInfoFlags = NIIF_INFO;
    const bool shown = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
    if (shown) {
        // The window answers the notification area's messages meanwhile.
        QElapsedTimer shownFor;
        shownFor.start();
        while (shownFor.elapsed() < shownMilliseconds) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(100);
        }
        Shell_NotifyIconW(NIM_DELETE, &icon);
    }
    DestroyWindow(window);
    return shown;
}
