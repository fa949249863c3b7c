#include "folderwalk.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>

#include "error.h"

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Linux refuses a link with ENOTDIR under O_DIRECTORY, as it refuses a file:
// the entry itself tells them apart.
int whyNotOpened(int folder, const std::string &name, int error)
{
    struct stat st;
    if ((error == ENOTDIR || error == ELOOP)
        && fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    return error;
}

} // namespace

UniqueFd walkDown(UniqueFd from, std::string_view below, std::string &reached,
                  MissingFolder missing)
{
    UniqueFd folder = std::move(from);
    while (folder.valid() && !below.empty()) {
        const std::size_t slash = std::min(below.find('/'), below.size());
        const std::string component(below.substr(0, slash));
        below.remove_prefix(std::min(slash + 1, below.size()));
        reached += "/" + component;
        if (component.empty() || component == "." || component == "..") {
            folder.reset();
            errno = EINVAL;
            return folder;
        }
        UniqueFd next(openat(folder.get(), component.c_str(), folderFlags));
        if (!next.valid() && errno == ENOENT && missing == MissingFolder::Make
            && (mkdirat(folder.get(), component.c_str(), 0777) == 0 || errno == EEXIST))
            next.reset(openat(folder.get(), component.c_str(), folderFlags));
        if (!next.valid())
            errno = whyNotOpened(folder.get(), component, errno);
        folder = std::move(next);
    }
    return folder;
}

bool statusAt(int at, const std::string &name, struct stat &st, const std::string &shown)
{
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw Error("cannot read the status of " + shown + ": " + std::strerror(errno));
}
