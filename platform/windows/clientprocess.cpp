// Windows: the process list of a Tool Help snapshot, which any user may take
// and which names every process by its executable file.

#include "runningclient.h"

#include <windows.h>

#include <tlhelp32.h>

#include <QString>

namespace RunningClient {

std::optional<std::string> findOnSystem()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        const std::string name = QString::fromWCharArray(entry.szExeFile).toStdString();
        if (isClientName(name))
            found = name;
    }
    CloseHandle(snapshot);
    return found;
}

} // namespace RunningClient
