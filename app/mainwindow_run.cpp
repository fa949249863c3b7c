// A clean or an undo on a thread of its own: the window only starts it,
// shows how far it has got a few times a second, turns the clean label into
// "停止", and shows the outcome once the thread has ended.  The GUI thread
// never waits for the work and never lets events through from inside it.

#include "mainwindow.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

#include "accessibility.h"
#include "estimate.h"
#include "runprogress.h"

namespace {

// Often enough that the counts look alive, seldom enough that painting them
// costs the run nothing that shows.
constexpr int progressMilliseconds = 200;

const char *const stopText = QT_TRANSLATE_NOOP("MainWindow", "停止");

} // namespace

void MainWindow::runInBackground(const QString &startText, std::function<void(RunProgress &)> job,
                                 std::function<void()> done)
{
    // The counts change a few times a second: a screen reader hears the
    // start, a stop and the outcome, not every count.  A label with a name
    // of its own announces no change of its text.
    m_status->setAccessibleName(startText);
    setSuccessinfo(startText);
    m_progress = std::make_shared<RunProgress>();
    m_progress->afterEachItem = m_afterEachItem;
    m_barBefore = m_bar->value();
    {
        // Busy until the work knows its total; no value changes meanwhile.
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(0, 0);
    }
    // The clean label becomes the stop, for the eye, the keyboard and the
    // screen reader alike; the others take no press until the end.
    if (auto *clean = qobject_cast<QLabel *>(m_clean)) {
        m_cleanCaption = clean->text();
        m_cleanName = clean->accessibleName();
        clean->setText(shown(stopText));
        clean->setAccessibleName(shown(stopText));
        QAccessibleEvent named(clean, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    m_config->setEnabled(false);
    if (m_undo)
        m_undo->setEnabled(false);

    if (!m_progressTimer) {
        m_progressTimer = new QTimer(this);
        m_progressTimer->setInterval(progressMilliseconds);
        connect(m_progressTimer, &QTimer::timeout, this, &MainWindow::showRunProgress);
    }
    m_progressTimer->start();

    const std::shared_ptr<RunProgress> progress = m_progress;
    m_work = QThread::create([job = std::move(job), progress] { job(*progress); });
    m_work->setParent(this);
    // Queued to this thread: the outcome is shown once the work is over.
    connect(m_work, &QThread::finished, this, [this, done = std::move(done)] {
        m_progressTimer->stop();
        m_work->wait();
        // Where the work got to, which the last look may have missed.
        if (m_progress->total.load() > 0)
            showRunProgress();
        m_work->deleteLater();
        m_work = nullptr;
        endRun();
        done();
        // Heard once, as the outcome is on show.
        m_status->setAccessibleName(QString());
        m_progress.reset();
        Q_EMIT runFinished();
        if (m_closeAfterRun)
            close();
    });
    m_work->start();
}

void MainWindow::stopRun()
{
    if (!m_progress || m_progress->stopAsked.exchange(true))
        return;
    m_status->setAccessibleName(shown(QT_TR_NOOP("正在停止...")));
    showRunProgress();
}

void MainWindow::showRunProgress()
{
    if (!m_progress || !m_status)
        return;
    const int total = m_progress->total.load();
    const bool stopping = m_progress->stopAsked.load();
    if (total <= 0) {
        if (stopping)
            m_status->setText(shown(QT_TR_NOOP("正在停止...")));
        return;
    }
    const int done = m_progress->done.load();
    // The bar stays busy until the first item has moved: a run that moves
    // nothing leaves it as it was.
    if (m_bar->maximum() == 0 && done > 0) {
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(0, 100);
    }
    // Divided first, multiplied second, as the count's own report does.
    const int percent = int(double(done) / double(total) * 100);
    if (m_bar->maximum() != 0 && m_bar->value() != percent)
        m_bar->setValue(percent);
    const QString counts = shown(QT_TR_NOOP("已处理%1/%2项，%3/%4"))
                               .arg(done)
                               .arg(total)
                               .arg(Estimate::sizeText(m_progress->bytesDone.load()))
                               .arg(Estimate::sizeText(m_progress->bytesTotal.load()));
    // Only the text: the status line keeps the style it has, so that a
    // change repaints the line and nothing around it.
    m_status->setText(stopping ? shown(QT_TR_NOOP("正在停止：%1")).arg(counts) : counts);
}

void MainWindow::endRun()
{
    if (m_bar->maximum() == 0) {
        // The run moved nothing: the bar goes back to what it showed.
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(0, 100);
        m_bar->setValue(m_barBefore);
    }
    if (auto *clean = qobject_cast<QLabel *>(m_clean)) {
        clean->setText(m_cleanCaption);
        clean->setAccessibleName(m_cleanName);
        QAccessibleEvent named(clean, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    // The undo label's state comes with the outcome (showUndoable).
    m_config->setEnabled(true);
}
