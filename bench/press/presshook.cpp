// Linked into the program's own main(): once the main window's first frame
// is painted, presses its clean label as a user would, and ends the process
// when the clean has run and its outcome is on show, printing
//
//   press_seconds: from the press to the end of the run
//   items: what the run had to move
//   peak_kb: the largest resident memory of the whole process
//
// so that a clean can be timed and weighed without a window manager or a
// person, the window and its painting included.

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include "mainwindow.h"

namespace {

void pressClean(MainWindow *window)
{
    QWidget *clean = window->findChild<QWidget *>(QStringLiteral("lab_clean"));
    auto *bar = window->findChild<QProgressBar *>(QStringLiteral("bar_progress"));
    if (!clean || !bar) {
        std::fprintf(stderr, "presshook: the form lacks lab_clean or bar_progress\n");
        _exit(1);
    }
    // A click: the run starts as the button is let go, on a thread of its
    // own, and the window says when it has ended.
    const QPoint at(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, clean->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, clean->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    static QElapsedTimer clock;
    QObject::connect(window, &MainWindow::runFinished, window, [window, bar] {
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        std::printf("press_seconds: %.4f\nitems: %d\nbar: %d\npeak_kb: %ld\n", seconds,
                    window->total_file + window->total_dir, bar->value(), usage.ru_maxrss);
        std::fflush(stdout);
        _exit(bar->value() == bar->maximum() ? 0 : 1);
    });
    QCoreApplication::sendEvent(clean, &press);
    clock.start();
    QCoreApplication::sendEvent(clean, &release);
    if (!window->running()) {
        std::fprintf(stderr, "presshook: the press started no run\n");
        _exit(1);
    }
}

class PressAfterFirstFrame : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            if (auto *window = qobject_cast<MainWindow *>(watched)) {
                m_done = true;
                QTimer::singleShot(0, window, [window] { pressClean(window); });
            }
        }
        return false;
    }

private:
    bool m_done = false;
};

void watchFirstFrame()
{
    QCoreApplication::instance()->installEventFilter(
        new PressAfterFirstFrame(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstFrame)
