#include "trashorphans.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "trashfolder.h"
#include "trashinfo.h"
#include "uniquefd.h"

namespace {

const std::string infoSuffix = ".trashinfo";

// The last folder up from `path` still on its file system.
std::string topOf(std::string path, dev_t device)
{
    while (path != "/") {
        const std::string up = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
        struct stat st;
        if (lstat(up.c_str(), &st) != 0 || st.st_dev != device)
            break;
        path = up;
    }
    return path;
}

bool below(const std::string &path, const std::string &folder)
{
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0
        && path[folder.size()] == '/';
}

// One trash folder and the account folders whose items it takes, each as
// its Path= lines would begin (encoded; relative below a top folder).
struct Trash
{
    std::string path;
    std::set<std::string> prefixes;
};

int sweepOne(const Trash &trash, std::chrono::seconds minAge)
{
    const UniqueFd info(open((trash.path + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!info.valid())
        return 0;
    const UniqueFd files(open((trash.path + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int listing = dup(info.get());
    DIR *dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir && listing >= 0)
        close(listing);
    int removed = 0;
    const std::time_t now = std::time(nullptr);
    while (dir && files.valid()) {
        const dirent *entry = readdir(dir);
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name.size() <= infoSuffix.size()
            || name.compare(name.size() - infoSuffix.size(), infoSuffix.size(), infoSuffix) != 0)
            continue;
        struct stat st;
        if (fstatat(info.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || now - st.st_mtime < minAge.count())
            continue;
        const std::string item = name.substr(0, name.size() - infoSuffix.size());
        struct stat held;
        if (fstatat(files.get(), item.c_str(), &held, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            continue;
        const std::string stored = TrashInfo::storedPath(info.get(), name);
        bool ours = false;
        for (const std::string &prefix : trash.prefixes)
            ours = ours || below(stored, prefix);
        if (ours && unlinkat(info.get(), name.c_str(), 0) == 0)
            ++removed;
    }
    if (dir)
        closedir(dir);
    return removed;
}

} // namespace

int TrashOrphans::sweep(const std::vector<std::string> &accountFolders, std::chrono::seconds minAge)
{
    const std::string home = TrashFolder::homePath();
    struct stat homeStat;
    const bool haveHome = stat(home.c_str(), &homeStat) == 0;
    const std::string uid = std::to_string(geteuid());
    std::vector<Trash> trashes;
    const auto add = [&](const std::string &path, const std::string &prefix) {
        for (Trash &trash : trashes) {
            if (trash.path == path) {
                trash.prefixes.insert(prefix);
                return;
            }
        }
        trashes.push_back({path, {prefix}});
    };
    for (const std::string &account : accountFolders) {
        const std::string real = TrashFolder::realPath(account);
        struct stat st;
        if (real.empty() || stat(real.c_str(), &st) != 0)
            continue;
        // The home trash stores the path as the clean named it, which may
        // run through a link; a top-directory trash the real path below its
        // top folder.
        if (haveHome && st.st_dev == homeStat.st_dev) {
            add(home, TrashInfo::encodePath(account));
            add(home, TrashInfo::encodePath(real));
            continue;
        }
        const std::string top = topOf(real, st.st_dev);
        const std::string relative = top == "/" ? real.substr(1) : real.substr(top.size() + 1);
        if (relative.empty())
            continue;
        const std::string prefix = TrashInfo::encodePath(relative);
        add((top == "/" ? std::string() : top) + "/.Trash/" + uid, prefix);
        add((top == "/" ? std::string() : top) + "/.Trash-" + uid, prefix);
    }
    int removed = 0;
    for (const Trash &trash : trashes)
        removed += sweepOne(trash, minAge);
    return removed;
}
