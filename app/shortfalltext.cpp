#include "shortfalltext.h"

#include <QCoreApplication>

#include "estimate.h"

namespace {

const char *const noBin = QT_TRANSLATE_NOOP("MainWindow", "%1没有回收站，未移动任何文件。");
const char *const unknownSize
    = QT_TRANSLATE_NOOP("MainWindow", "无法得知%1回收站还剩多少空间（需要%2），未移动任何文件。");
const char *const tooSmall
    = QT_TRANSLATE_NOOP("MainWindow", "%1回收站空间不足：需要%2，只剩%3。未移动任何文件。");

} // namespace

QString shortfallText(const BinShortfall &shortfall,
                      const std::function<QString(const char *source)> &shown)
{
    // "D:" reads "D盘"; a volume mounted on a folder is named by its folder.
    QString drive = QString::fromStdString(shortfall.drive);
    if (drive.size() == 2 && drive.at(1) == QLatin1Char(':'))
        drive = shown(QT_TRANSLATE_NOOP("MainWindow", "%1盘")).arg(drive.left(1));
    const QString needed = Estimate::sizeText(shortfall.needed);
    switch (shortfall.kind) {
    case BinShortfall::Kind::NoBin:
        return shown(noBin).arg(drive);
    case BinShortfall::Kind::UnknownSize:
        return shown(unknownSize).arg(drive, needed);
    case BinShortfall::Kind::TooSmall:
        break;
    }
    return shown(tooSmall).arg(drive, needed, Estimate::sizeText(shortfall.room));
}
