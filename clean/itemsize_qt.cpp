// Where there is no POSIX folder access: Qt's listing, which does not follow
// links when asked not to.  Hard links are not recognised here, so a file
// linked twice below one folder counts twice.

#include "itemsize.h"

#include <QDirIterator>
#include <QFileInfo>

#include "folderlisting.h"

struct ItemSize::Private
{
    std::function<void()> checkpoint;
    unsigned sinceCheckpoint = 0;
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
    if (!item.exists() && !item.isSymLink())
        return 0;
    if (item.isSymLink() || !item.isDir())
        return item.isSymLink() ? 0 : quint64(item.size());
    quint64 total = 0;
    QDirIterator it(item.filePath(),
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System
                        | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (d->checkpoint && ++d->sinceCheckpoint % 256 == 0)
            d->checkpoint();
        const QFileInfo entry = it.fileInfo();
        if (entry.isFile())
            total += quint64(entry.size());
    }
    return total;
}
