#include "itemfolder.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "itemlist.h"

int openItemFolder(const Item &item, std::string &reached, int account)
{
    reached = std::string(item.account);
    int fd = account >= 0 ? openat(account, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : open(reached.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::string_view rest = item.folder;
    while (!rest.empty()) {
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        const std::string component(rest.substr(0, slash));
        rest.remove_prefix(std::min(slash + 1, rest.size()));
        reached += "/" + component;
        if (component.empty() || component == "." || component == "..") {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        const int next
            = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        close(fd);
        if (next < 0) {
            errno = error;
            return -1;
        }
        fd = next;
    }
    return fd;
}
