#include "fixturetree.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <QByteArray>

#include "testsystem.h"

namespace fs = std::filesystem;

namespace FixtureTree {

namespace {

// The file system's own form of a native path: the bytes themselves on
// Unix, UTF-8 read as such on Windows.
fs::path fsPath(const std::string &path)
{
    return fs::u8path(path);
}

std::string failure(const char *what, const std::string &path, const std::string &why)
{
    return std::string(what) + " " + path + ": " + why;
}

bool isLink(const std::string &path)
{
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(fsPath(path), error));
}

void add(std::map<std::string, std::string> &out, const std::string &root,
         const std::string &relative)
{
    const std::string path = relative.empty() ? root : root + "/" + relative;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(fsPath(path), error);
    if (error || !fs::exists(status))
        return;
    std::ostringstream line;
    line << std::oct << (unsigned(status.permissions()) & 07777) << std::dec << ' ';
    if (fs::is_symlink(status)) {
        // A link's own time is not kept by every restorer; its target is
        // what matters.
        line << "link -> " << fs::read_symlink(fsPath(path), error).u8string();
        out[relative] = line.str();
        return;
    }
    line << "mtime " << fs::last_write_time(fsPath(path), error).time_since_epoch().count() << ' ';
    if (fs::is_regular_file(status)) {
        line << "file " << readFile(path);
    } else if (fs::is_directory(status)) {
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
    std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        return failure("cannot create", path, std::strerror(errno));
    out.write(content.data(), std::streamsize(content.size()));
    out.close();
    return out ? std::string() : failure("cannot write", path, std::strerror(errno));
}

std::string makeFolder(const std::string &path, unsigned mode)
{
    std::error_code error;
    if (!fs::create_directory(fsPath(path), error))
        return failure("cannot create the folder", path,
                       error ? error.message() : std::string("it exists"));
    fs::permissions(fsPath(path), fs::perms(mode) & fs::perms::mask, error);
    return error ? failure("cannot set the mode of", path, error.message()) : std::string();
}

std::string makeLink(const std::string &target, const std::string &path)
{
    if (!TestSystem::hasSymbolicLinks())
        return failure("cannot create the link", path, "no symbolic links here");
    return TestSystem::makeSymbolicLink(QByteArray::fromStdString(target),
                                        QByteArray::fromStdString(path))
        ? std::string()
        : failure("cannot create the link", path, std::strerror(errno));
}

std::string setTime(const std::string &path, long long seconds)
{
    const QByteArray at = QByteArray::fromStdString(path);
    const long nanoseconds = 123456789;
    const bool done = isLink(path) ? TestSystem::setLinkModified(at, seconds, nanoseconds)
                                   : TestSystem::setModified(at, seconds, nanoseconds);
    return done ? std::string() : failure("cannot set the time of", path, std::strerror(errno));
}

std::map<std::string, std::string> snapshot(const std::string &root)
{
    std::map<std::string, std::string> out;
    add(out, root, std::string());
    return out;
}

bool exists(const std::string &path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(fsPath(path), error));
}

std::set<std::string> entries(const std::string &folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(fsPath(folder), error), end; !error && it != end;
         it.increment(error))
        names.insert(it->path().filename().u8string());
    return names;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(fsPath(path), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace FixtureTree
