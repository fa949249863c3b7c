#include "roomtext.h"

#include <iterator>

namespace {

// "D:" reads "D盘"; a volume mounted on a folder is named by its folder.
QString driveText(const std::string &drive)
{
    const QString name = QString::fromStdString(drive);
    if (name.size() == 2 && name.at(1) == QLatin1Char(':'))
        return name.left(1) + QStringLiteral("盘");
    return name;
}

} // namespace

QString sizeText(quint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1024;
    std::size_t unit = 0;
    // 1023.96 KB would read "1024.0 KB": the next unit takes it.
    while (value >= 1023.95 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString shortfallText(const BinShortfall &shortfall)
{
    const QString drive = driveText(shortfall.drive);
    switch (shortfall.kind) {
    case BinShortfall::Kind::NoBin:
        return QStringLiteral("%1没有回收站，未移动任何文件。").arg(drive);
    case BinShortfall::Kind::UnknownSize:
        return QStringLiteral("无法得知%1回收站还剩多少空间（需要%2），未移动任何文件。")
            .arg(drive, sizeText(shortfall.needed));
    case BinShortfall::Kind::TooSmall:
        break;
    }
    return QStringLiteral("%1回收站空间不足：需要%2，只剩%3。未移动任何文件。")
        .arg(drive, sizeText(shortfall.needed), sizeText(shortfall.room));
}
