// Where there is no POSIX folder access: Qt's listing.  Symbolic links and
// junctions are neither entered nor counted; hard links are not recognised,
// so a file linked twice below one folder counts twice, and a folder Qt
// cannot list counts as empty.

#include "itemsize.h"

#include <QDirIterator>
#include <QFileInfo>

#include "folderlisting.h"
#include "itemlist.h"

namespace {

bool isLink(const QFileInfo &info)
{
    return info.isSymbolicLink() || info.isJunction();
}

} // namespace

struct ItemSize::Private
{
    std::function<void()> checkpoint;
    unsigned sinceCheckpoint = 0;

    quint64 folder(const QString &path)
    {
        quint64 total = 0;
        QDirIterator it(path,
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            if (checkpoint && ++sinceCheckpoint % 256 == 0)
                checkpoint();
            const QFileInfo entry = it.fileInfo();
            if (isLink(entry))
                continue;
            if (entry.isDir())
                total += folder(entry.filePath());
            else if (entry.isFile())
                total += quint64(entry.size());
        }
        return total;
    }
};

ItemSize::ItemSize(std::function<void()> checkpoint)
    : d(new Private)
{
    d->checkpoint = std::move(checkpoint);
}

ItemSize::~ItemSize() = default;

quint64 ItemSize::of(const std::string &path)
{
    const QFileInfo item(displayPath(path));
    if (isLink(item) || !item.exists())
        return 0;
    return item.isDir() ? d->folder(item.filePath()) : quint64(item.size());
}

// Without folder descriptors the item is named by its path: a link put on
// its way after the scan is followed here.
quint64 ItemSize::of(const Item &item)
{
    return of(item.path());
}
