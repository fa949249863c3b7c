#include "clientprocess.h"

#include <windows.h>

#include <tlhelp32.h>

#include <QString>

namespace ClientProcess {

bool running()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        const QString name = QString::fromWCharArray(entry.szExeFile);
        found = isClientName(name.toLocal8Bit().constData());
    }
    CloseHandle(snapshot);
    return found;
}

} // namespace ClientProcess
