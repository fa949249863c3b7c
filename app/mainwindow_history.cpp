// The optional label lab_history of the main window: the history of cleans
// (the window's, the console's and the schedule's), in a dialog.

#include "mainwindow.h"

#include <QLabel>

#include "error.h"
#include "history.h"
#include "historydialog.h"
#include "programfiles.h"

void MainWindow::openHistory()
{
    // One list at a time: a second press brings it forward.  One closed a
    // moment ago may still wait, hidden, for its deletion: a new one then.
    auto *open = findChild<HistoryDialog *>();
    if (open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return;
    }
    std::vector<History::Entry> entries;
    try {
        entries = History::read(ProgramFiles::of(working_dir).history());
    } catch (const Error &error) {
        setWarninginfo(
            shown(QT_TR_NOOP("清理历史读取失败：%1")).arg(QString::fromUtf8(error.what())));
        return;
    }
    auto *dialog = new HistoryDialog(entries, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
