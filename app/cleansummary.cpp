#include "cleansummary.h"

#include <QCoreApplication>
#include <QFontMetrics>

#include "folderlisting.h"

namespace CleanSummary {

namespace {

const char *const allMovedText
    = QT_TRANSLATE_NOOP("MainWindow", "本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。");
const char *const refusedText
    = QT_TRANSLATE_NOOP("MainWindow", "清理未完成：已移入回收站%1个，%2个未能移动。");
// Each refused item ends its batch: the items after it were never tried.
const char *const stoppedText
    = QT_TRANSLATE_NOOP("MainWindow", "清理未完成：已移入回收站%1个，%2个未能移动，%3个未处理。");

} // namespace

QString reasonText(RefusalKind kind, const Shown &shown)
{
    switch (kind) {
    case RefusalKind::SourceDenied:
        return shown(QT_TRANSLATE_NOOP("MainWindow", "没有权限（原文件夹）"));
    case RefusalKind::TrashDenied:
        return shown(QT_TRANSLATE_NOOP("MainWindow", "没有权限（回收站）"));
    case RefusalKind::TrashUnusable:
        return shown(QT_TRANSLATE_NOOP("MainWindow", "回收站无法使用"));
    case RefusalKind::InUse:
        return shown(QT_TRANSLATE_NOOP("MainWindow", "文件正在使用"));
    case RefusalKind::NoRoom:
        return shown(QT_TRANSLATE_NOOP("MainWindow", "回收站已满或磁盘空间不足"));
    case RefusalKind::PathTooLong:
        return shown(QT_TRANSLATE_NOOP("MainWindow", "路径太长"));
    case RefusalKind::Link:
        return shown(QT_TRANSLATE_NOOP("MainWindow", "是链接，未跟随"));
    case RefusalKind::Changed:
        return shown(QT_TRANSLATE_NOOP("MainWindow", "文件夹在扫描后被替换，未跟随"));
    case RefusalKind::WouldDelete:
        return shown(QT_TRANSLATE_NOOP("MainWindow", "回收站不肯接收，只能彻底删除，已保留原处"));
    case RefusalKind::Other:
        break;
    }
    return shown(QT_TRANSLATE_NOOP("MainWindow", "无法移入回收站"));
}

QString itemText(const std::string &item)
{
    return displayPath(item);
}

Text of(const CleanOutcome &outcome, const Shown &shown, const FitLine &fit)
{
    const int moved = int(outcome.moved.files + outcome.moved.folders);
    const int refused = int(outcome.refused.size());
    Text summary;
    if (refused == 0 && moved == 0 && outcome.gone > 0) {
        // Nothing to look for in the bin: say only what became of them.
        summary.text = shown(QT_TRANSLATE_NOOP("MainWindow", "未移动任何项目：%1个已不存在。"))
                           .arg(outcome.gone);
        return summary;
    }
    if (refused == 0) {
        summary.text = shown(allMovedText).arg(outcome.moved.files).arg(outcome.moved.folders);
    } else {
        summary.warning = true;
        summary.text = outcome.untried > 0
            ? shown(stoppedText).arg(moved).arg(refused).arg(outcome.untried)
            : shown(refusedText).arg(moved).arg(refused);
    }
    // Removed since the scan (the client clears its caches itself): nothing
    // lost, and not a failure.
    if (outcome.gone > 0)
        summary.text
            += shown(QT_TRANSLATE_NOOP("MainWindow", "另有%1个已不存在。")).arg(outcome.gone);
    if (refused > 0) {
        const CleanLedger::Refusal &first = outcome.refused.front();
        const QString reason = reasonText(first.kind, shown);
        summary.text += QLatin1Char('\n');
        if (first.item.empty())
            summary.text += reason;
        else
            summary.text += fit(shown(QT_TRANSLATE_NOOP("MainWindow", "%1：")).arg(reason),
                                itemText(first.item));
    }
    return summary;
}

QString fitted(const QString &prefix, const QString &path, const QFontMetrics &metrics, int width)
{
    const int room = width - metrics.horizontalAdvance(prefix);
    if (metrics.horizontalAdvance(path) <= room)
        return prefix + path;
    // Squeezed beside a long reason, the path would say too little: it
    // takes a line of its own then.
    if (room < width / 2)
        return prefix + QLatin1Char('\n') + metrics.elidedText(path, Qt::ElideMiddle, width);
    return prefix + metrics.elidedText(path, Qt::ElideMiddle, room);
}

QString detailsText(const std::vector<CleanLedger::Refusal> &refused, const Shown &shown)
{
    QStringList blocks;
    for (const CleanLedger::Refusal &refusal : refused) {
        QStringList lines;
        lines << shown(QT_TRANSLATE_NOOP("MainWindow", "账号%1："))
                     .arg(QString::fromStdString(refusal.account));
        if (!refusal.item.empty())
            lines << itemText(refusal.item);
        lines << shown(QT_TRANSLATE_NOOP("MainWindow", "原因：%1"))
                     .arg(reasonText(refusal.kind, shown));
        if (refusal.leftInPlace > 1) {
            lines << shown(QT_TRANSLATE_NOOP("MainWindow", "此账号其余%1个未处理，仍在原处。"))
                         .arg(refusal.leftInPlace - 1);
        }
        // The system's own words, for whoever helps the user further.
        lines << QString::fromStdString(refusal.reason);
        blocks << lines.join(QLatin1Char('\n'));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace CleanSummary
