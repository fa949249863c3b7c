#include "lastrefusals.h"

#include <QFile>
#include <QSaveFile>

namespace LastRefusals {

bool write(const QString &path, const std::vector<std::string> &lines)
{
    if (lines.empty())
        return !QFile::exists(path) || QFile::remove(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const std::string &line : lines) {
        if (file.write(line.data(), qint64(line.size())) != qint64(line.size())
            || !file.putChar('\n')) {
            file.cancelWriting();
            return false;
        }
    }
    // Qt 5's commit() can succeed after a failed write on a full disk.
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::vector<std::string> read(const QString &path)
{
    std::vector<std::string> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    }
    return lines;
}

} // namespace LastRefusals
