// macOS: the system's Trash, through QFile::moveToTrash, one item at a time.
// Windows has a Recycle Bin of its own (platform/windows/recyclebin.cpp);
// there and on Linux this file is only compiled, so that it keeps building.

#include "recyclebin.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include "error.h"

namespace {

[[noreturn]] void refuse(const std::string &path, const std::string &why)
{
    throw Error("cannot move " + path + " to the recycle bin: " + why);
}

bool isLink(const QFileInfo &info)
{
    return info.isSymbolicLink() || info.isJunction();
}

} // namespace

struct RecycleBin::Private
{
};

RecycleBin::RecycleBin()
    : d(new Private)
{ }

RecycleBin::~RecycleBin() = default;

// Qt moves items by their paths: no account folder is held open, and each
// move names it afresh.
void RecycleBin::holdAccountFolder(const std::string &) { }

Trashed RecycleBin::moveToTrash(const Item &item)
{
    // Qt names everything by path, so each step below the account folder is
    // checked for a link (or junction) first.  A link is refused rather than
    // moved, as the scan leaves links alone here.
    const std::string path = item.path();
    QString below = QString::fromUtf8(item.account.data(), int(item.account.size()));
    std::string_view rest = item.folder;
    while (!rest.empty()) {
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        below += QLatin1Char('/') + QString::fromUtf8(rest.data(), int(slash));
        if (isLink(QFileInfo(below)))
            refuse(path, "a link stands where a folder was");
        rest.remove_prefix(std::min(slash + 1, rest.size()));
    }
    below += QLatin1Char('/') + QString::fromUtf8(item.name.data(), int(item.name.size()));
    if (isLink(QFileInfo(below)))
        refuse(path, "it is a link");
    return moveToTrash(path);
}

Trashed RecycleBin::moveToTrash(const std::string &path)
{
    QFile item(QString::fromStdString(path));
    if (!item.moveToTrash())
        refuse(path, item.errorString().toStdString());
    // Qt gives the item's new place where the platform tells it.
    Trashed trashed;
    if (item.fileName() != QString::fromStdString(path))
        trashed.file = item.fileName().toStdString();
    return trashed;
}

std::optional<BinShortfall> RecycleBin::shortfallFor(const std::vector<const ItemList *> &,
                                                     const std::function<void()> &)
{
    // Qt says nothing of the bin's size; where this serves (macOS) the bin
    // has no size limit of its own.
    return std::nullopt;
}
