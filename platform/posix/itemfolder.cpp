#include "itemfolder.h"

#include <fcntl.h>

#include "folderwalk.h"
#include "itemlist.h"

UniqueFd openItemFolder(const Item &item, std::string &reached, int account)
{
    reached = std::string(item.account);
    UniqueFd fd(account >= 0 ? openat(account, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : open(reached.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return fd;
    return walkDown(std::move(fd), item.folder, reached);
}
