// The optional label lab_undo of the main window: puts back every item the
// last clean moved, from the record the clean left (ProgramFiles says where).  It
// runs on the GUI thread with the clean's progress bar, as the clean does.

#include "mainwindow.h"

#include <cstdio>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>

#include "cleanrecord.h"
#include "configfile.h"
#include "error.h"
#include "estimator.h"
#include "programfiles.h"
#include "undorun.h"

namespace {

const char *const nothingText = QT_TRANSLATE_NOOP("MainWindow", "没有可撤销的清理");

QString summaryText(const Window &window, const UndoRun::Summary &summary)
{
    auto say = [&window](const char *source) { return window.shown(source); };
    QString text = say(QT_TRANSLATE_NOOP("MainWindow", "已放回文件%1个，文件夹%2个。"))
                       .arg(summary.files)
                       .arg(summary.folders);
    const int left = summary.placeTaken + summary.notInTrash + summary.failed;
    if (left == 0)
        return text;
    QStringList why;
    if (summary.placeTaken > 0)
        why << say(QT_TRANSLATE_NOOP("MainWindow", "原处已有同名项%1个")).arg(summary.placeTaken);
    if (summary.notInTrash > 0)
        why << say(QT_TRANSLATE_NOOP("MainWindow", "已不在回收站%1个")).arg(summary.notInTrash);
    if (summary.failed > 0)
        why << say(QT_TRANSLATE_NOOP("MainWindow", "无法移动%1个")).arg(summary.failed);
    return text
        + say(QT_TRANSLATE_NOOP("MainWindow", "%1个未能放回：%2。"))
              .arg(left)
              .arg(why.join(say(QT_TRANSLATE_NOOP("MainWindow", "，"))));
}

} // namespace

void MainWindow::refreshUndo()
{
    if (!m_undo)
        return;
    bool any = false;
    try {
        CleanRecord::forEach(ProgramFiles::of(working_dir).cleanRecord(),
                             [&](const CleanRecord::Entry &) {
                                 any = true;
                                 return false;
                             });
    } catch (const Error &error) {
        // An unreadable record cannot be undone either; the label's tip says
        // there is nothing to undo, and a terminal why.
        std::fprintf(stderr, "chatsweep: the clean record cannot be read: %s\n", error.what());
    }
    m_undo->setEnabled(any);
    m_undo->setToolTip(any ? m_undoTip : shown(nothingText));
}

void MainWindow::undoLastClean()
{
    // A disabled label still reaches the event filter.
    if (!m_undo->isEnabled()) {
        setWarninginfo(shown(nothingText));
        return;
    }
    if (refuseWhileBusy())
        return;
    holdEstimate();
    setSuccessinfo(shown(QT_TR_NOOP("正在撤销上次清理...")));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    UndoRun undo(ProgramFiles::of(working_dir).cleanRecord());
    try {
        // Items go back only below an account folder that the settings name;
        // unreadable settings name none, and the items stay in the bin.
        std::vector<std::string> accounts {std::string()};
        try {
            accounts = UndoRun::accountFoldersOf(
                ConfigFile::read(ProgramFiles::of(working_dir).configFile()));
        } catch (const Error &) { }
        undo.setAccountFolders(accounts.empty() ? std::vector<std::string> {std::string()}
                                                : accounts);
        undo.load();
        if (undo.total() == 0) {
            setWarninginfo(shown(nothingText));
            refreshUndo();
            requestEstimate();
            return;
        }
        QElapsedTimer sinceRepaint;
        sinceRepaint.start();
        const int total = undo.total();
        undo.setProgress([bar = m_bar, total, &sinceRepaint](int handled) {
            const int percent = int(double(handled) / double(total) * 100);
            const bool changed = bar->value() != percent;
            bar->setValue(percent);
            if (changed || sinceRepaint.elapsed() >= 100) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                sinceRepaint.start();
            }
        });
        const UndoRun::Summary summary = undo.run();
        if (summary.placeTaken + summary.notInTrash + summary.failed == 0)
            setSuccessinfo(summaryText(*this, summary));
        else
            setWarninginfo(summaryText(*this, summary));
    } catch (const Error &error) {
        std::fprintf(stderr, "chatsweep: the undo failed: %s\n", error.what());
        setWarninginfo(shown(QT_TR_NOOP("撤销失败：清理记录无法读取或更新")) + QLatin1Char('\n')
                       + QString::fromUtf8(error.what()));
    }
    refreshUndo();
    requestEstimate();
}
