#include "fixturetree.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FixtureTree {

namespace {

std::string failure(const char *what, const std::string &path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

void add(std::map<std::string, std::string> &out, const std::string &root,
         const std::string &relative)
{
    const std::string path = relative.empty() ? root : root + "/" + relative;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    std::ostringstream line;
    line << std::oct << (st.st_mode & 07777) << std::dec << ' ';
    if (S_ISLNK(st.st_mode)) {
        // A link's own time is not kept by every restorer; its target is
        // what matters.
        char target[4096];
        const ssize_t n = readlink(path.c_str(), target, sizeof target);
        line << "link -> " << std::string(target, n > 0 ? std::size_t(n) : 0);
        out[relative] = line.str();
        return;
    }
    line << "mtime " << st.st_mtim.tv_sec << '.' << std::setw(9) << std::setfill('0')
         << st.st_mtim.tv_nsec << ' ';
    if (S_ISREG(st.st_mode)) {
        line << "file " << readFile(path);
    } else if (S_ISDIR(st.st_mode)) {
        line << "folder";
        for (const std::string &name : entries(path))
            add(out, root, relative.empty() ? name : relative + "/" + name);
    } else {
        line << "other";
    }
    out[relative] = line.str();
}

} // namespace

std::string writeFile(const std::string &path, const std::string &content)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return failure("cannot create", path);
    const bool ok = write(fd, content.data(), content.size()) == ssize_t(content.size());
    close(fd);
    return ok ? std::string() : failure("cannot write", path);
}

std::string makeFolder(const std::string &path, mode_t mode)
{
    if (mkdir(path.c_str(), mode) != 0)
        return failure("cannot create the folder", path);
    return chmod(path.c_str(), mode) == 0 ? std::string() : failure("cannot chmod", path);
}

std::string makeLink(const std::string &target, const std::string &path)
{
    return symlink(target.c_str(), path.c_str()) == 0 ? std::string()
                                                      : failure("cannot create the link", path);
}

std::string setTime(const std::string &path, long long seconds)
{
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 123456789}};
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0
        ? std::string()
        : failure("cannot set the time of", path);
}

std::map<std::string, std::string> snapshot(const std::string &root)
{
    std::map<std::string, std::string> out;
    add(out, root, std::string());
    return out;
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::set<std::string> entries(const std::string &folder)
{
    std::set<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent *d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    closedir(dir);
    return names;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace FixtureTree
