// Windows and macOS: the system's own recycle bin, through Qt.

#include "recyclebin.h"

#include <QFile>
#include <QString>

#include "error.h"

struct RecycleBin::Private
{
};

RecycleBin::RecycleBin()
    : d(new Private)
{ }

RecycleBin::~RecycleBin() = default;

void RecycleBin::moveToTrash(const std::string &path)
{
    QFile item(QString::fromStdString(path));
    if (!item.moveToTrash())
        throw Error("cannot move " + path
                    + " to the recycle bin: " + item.errorString().toStdString());
}
