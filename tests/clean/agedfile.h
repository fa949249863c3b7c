#pragma once

#include <utime.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

// A one-byte file at `path`, its folders made, last modified at `modified`
// (seconds since the epoch).  False when any step fails.
inline bool makeFileModifiedAt(const QString &path, qint64 modified)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
        return false;
    file.close();
    struct utimbuf times;
    times.actime = times.modtime = time_t(modified);
    return utime(QFile::encodeName(path).constData(), &times) == 0;
}
