// Linux: the native client's process, by the names in /proc.  Elsewhere
// (no /proc) nothing is found, and a clean goes ahead as it always has.

#include "runningclient.h"

#include <dirent.h>

#include <cctype>
#include <fstream>

namespace RunningClient {

std::optional<std::string> findOnSystem()
{
    DIR *processes = opendir("/proc");
    if (!processes)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent *entry = readdir(processes)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && isClientName(name)) {
            found = name;
            break;
        }
    }
    closedir(processes);
    return found;
}

} // namespace RunningClient
