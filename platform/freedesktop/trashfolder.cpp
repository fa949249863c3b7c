#include "trashfolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "refusal.h"
#include "uniquefd.h"

namespace {

// Whatever keeps a trash folder from use blames the trash, never the item:
// no permission there, a full disk, or else a trash that cannot be used.
[[noreturn]] void fail(const std::string &what, const std::string &path, int error)
{
    const RefusalKind kind = Refusals::ofSystemError(error, MoveSide::Trash);
    throw Refused(kind == RefusalKind::Other ? RefusalKind::TrashUnusable : kind,
                  what + " " + path + ": " + std::strerror(error));
}

[[noreturn]] void unusable(const std::string &why)
{
    throw Refused(RefusalKind::TrashUnusable, why);
}

// Creates `path` and its missing parents, each with mode 0700 as the base
// directory rules ask for data folders.
void makeFolders(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return;
    if (errno != ENOENT)
        fail("cannot create the folder", path, errno);
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
         pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            fail("cannot create the folder", part, errno);
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        fail("cannot create the folder", path, errno);
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string dataHome()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return withoutTrailingSlashes(xdg);
    std::string home;
    const char *env = std::getenv("HOME");
    if (env && env[0] == '/') {
        home = env;
    } else if (const passwd *pw = getpwuid(getuid())) {
        if (pw->pw_dir && pw->pw_dir[0] == '/')
            home = pw->pw_dir;
    }
    if (home.empty())
        unusable("cannot find the home trash: neither XDG_DATA_HOME nor HOME is an absolute path");
    home = withoutTrailingSlashes(home);
    return (home == "/" ? std::string() : home) + "/.local/share";
}

} // namespace

std::string TrashFolder::homePath()
{
    const std::string data = dataHome();
    return (data == "/" ? std::string() : data) + "/Trash";
}

std::unique_ptr<TrashFolder> TrashFolder::openHome()
{
    std::unique_ptr<TrashFolder> trash(new TrashFolder);
    trash->m_path = homePath();
    makeFolders(trash->m_path);
    const int folder = open(trash->m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        fail("cannot open the trash folder", trash->m_path, errno);
    trash->openParts(folder, false, 0);
    return trash;
}

std::unique_ptr<TrashFolder> TrashFolder::openTop(const std::string &topdir, dev_t device,
                                                  uid_t uid)
{
    const std::string base = topdir == "/" ? std::string() : topdir;
    const std::string uidText = std::to_string(uid);

    // Takes the folder `name` below the open folder `parent` (creating it
    // when missing) when it is a real folder of ours on `device`.
    auto openOwn = [&](int parent, const std::string &name, const std::string &path) {
        if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
            fail("cannot create the trash folder", path, errno);
        const int folder
            = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            fail("cannot open the trash folder (a link or not a folder?)", path, errno);
        UniqueFd guard(folder);
        struct stat st;
        if (fstat(folder, &st) != 0)
            fail("cannot read the status of", path, errno);
        if (st.st_uid != uid)
            unusable("the trash folder " + path + " belongs to another user");
        if (st.st_dev != device)
            unusable("the trash folder " + path + " is on another file system");
        std::unique_ptr<TrashFolder> trash(new TrashFolder);
        trash->m_path = path;
        trash->m_topdir = topdir;
        trash->openParts(guard.release(), true, uid);
        return trash;
    };

    // The administrator's shared .Trash, only when it cannot have been
    // planted by another user: a real folder with the sticky bit.
    std::string sharedProblem;
    const std::string shared = base + "/.Trash";
    const int sharedFolder = open(shared.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sharedFolder >= 0) {
        UniqueFd guard(sharedFolder);
        struct stat st;
        if (fstat(sharedFolder, &st) == 0 && st.st_dev == device && (st.st_mode & S_ISVTX)) {
            try {
                return openOwn(sharedFolder, uidText, shared + "/" + uidText);
            } catch (const Error &e) {
                sharedProblem = std::string(e.what()) + "; ";
            }
        } else {
            sharedProblem = shared + " is not used: no sticky bit; ";
        }
    } else if (errno != ENOENT) {
        sharedProblem = shared + " is not used: " + std::strerror(errno) + "; ";
    }

    const int top = open(topdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        fail("cannot open the top folder", topdir, errno);
    UniqueFd guard(top);
    const std::string own = ".Trash-" + uidText;
    try {
        return openOwn(top, own, base + "/" + own);
    } catch (const Error &e) {
        // Why the last one failed says which way to blame.
        const auto *refused = dynamic_cast<const Refused *>(&e);
        throw Refused(refused ? refused->kind() : RefusalKind::TrashUnusable,
                      "no usable trash folder on the file system of " + topdir + ": "
                          + sharedProblem + e.what());
    }
}

void TrashFolder::openParts(int folder, bool requireOwner, uid_t uid)
{
    UniqueFd guard(folder);
    for (UniqueFd *part : {&m_files, &m_info}) {
        const char *name = part == &m_files ? "files" : "info";
        const std::string path = m_path + "/" + name;
        if (mkdirat(folder, name, 0700) != 0 && errno != EEXIST)
            fail("cannot create the trash folder", path, errno);
        // A link in a shared place could lead anywhere; in the home trash it
        // is the user's own doing and followed.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (requireOwner ? O_NOFOLLOW : 0);
        part->reset(openat(folder, name, flags));
        if (!part->valid())
            fail("cannot open the trash folder", path, errno);
        struct stat st;
        if (fstat(part->get(), &st) != 0)
            fail("cannot read the status of", path, errno);
        if (requireOwner && st.st_uid != uid)
            unusable("the trash folder " + path + " belongs to another user");
        if (part == &m_files)
            m_device = st.st_dev;
    }
    // The item takes its name in files/ and gains ".trashinfo" in info/; both
    // must fit.
    for (const int fd : {m_files.get(), m_info.get()}) {
        const long max = fpathconf(fd, _PC_NAME_MAX);
        if (max > 0)
            m_nameMax = std::min(m_nameMax, static_cast<std::size_t>(max));
    }
}

std::string TrashFolder::realPath(const std::string &path)
{
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string result(real);
    std::free(real);
    return result;
}
