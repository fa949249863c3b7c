#include "mainwindow.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "accessibility.h"
#include "configfile.h"
#include "configwindow.h"
#include "error.h"
#include "estimator.h"
#include "programfiles.h"

namespace {

// How long the start-up estimate waits for a first frame at most.
constexpr int firstFrameWaitMilliseconds = 1000;

} // namespace

MainWindow::MainWindow(const QString &workingDir, QWidget *parent)
    : Window(parent)
    , working_dir(workingDir)
{
    loadForm(working_dir + QStringLiteral("/ui/main.ui"));
    m_close = requireWidget<QWidget>(QStringLiteral("lab_close"));
    m_clean = requireWidget<QWidget>(QStringLiteral("lab_clean"));
    m_config = requireWidget<QWidget>(QStringLiteral("lab_config"));
    // Not pressed, but set by the cleaning run: a form without it must fail
    // here rather than in the middle of a run.
    m_bar = requireWidget<QProgressBar>(QStringLiteral("bar_progress"));
    _frame();
    _eventfilter();
    doFadeIn();

    config_exists = true;
    if (!ConfigFile::exists(ProgramFiles::of(working_dir).configFile())) {
        setWarninginfo(shown(QT_TR_NOOP("配置文件不存在！请单击“设置”创建配置文件")));
        config_exists = false;
    }
    refreshUndo();
    if (config_exists && m_estimate) {
        // The scan starts once the first frame is on screen (event()): its
        // thread and its reading of config.json need not hold the window up.
        showGrowing(m_estimate, shown(QT_TR_NOOP("正在估算可清理的空间...")));
        m_estimateAfterFirstFrame = true;
        // A window that is never painted still gets its estimate.
        QTimer::singleShot(firstFrameWaitMilliseconds, this, &MainWindow::startDeferredEstimate);
    } else if (m_estimate) {
        showGrowing(m_estimate, shown(QT_TR_NOOP("保存设置后，这里会显示可清理的空间")));
    }
    show();
}

MainWindow::~MainWindow() = default;

bool MainWindow::event(QEvent *event)
{
    // Queued, so that the frame being painted is flushed first.
    if (event->type() == QEvent::Paint && m_estimateAfterFirstFrame)
        QTimer::singleShot(0, this, &MainWindow::startDeferredEstimate);
    return Window::event(event);
}

void MainWindow::startDeferredEstimate()
{
    // Any estimate asked for since (a save, a clean) has cleared the flag.
    if (m_estimateAfterFirstFrame)
        requestEstimate();
}

void MainWindow::_eventfilter()
{
    // Optional: a form without them works as before.
    m_estimate = findChild<QLabel *>(QStringLiteral("lab_estimate"));
    m_undo = findChild<QLabel *>(QStringLiteral("lab_undo"));
    if (m_undo)
        m_undoTip = m_undo->toolTip();
    for (QWidget *control : {m_close, m_clean, m_config, static_cast<QWidget *>(m_undo)}) {
        if (!control)
            continue;
        control->installEventFilter(this);
        // Reached by Tab, in the form's order, but not taken by a click, so
        // that the focus frame shows only for those who use the keyboard.
        control->setFocusPolicy(Qt::TabFocus);
        if (auto *label = qobject_cast<QLabel *>(control))
            Accessibility::makeButton(label);
    }
    // Enter at once starts the window's main task, not its close.
    m_clean->setFocus(Qt::OtherFocusReason);
}

namespace {

// A click of any button, or Enter or Space on the focused label; a held key
// repeats, and must not start a second run.
bool isPress(const QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (key->isAutoRepeat()
        || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
        || key->key() == Qt::Key_Space;
}

} // namespace

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Presses only, of any button or key that presses.  The second press of a
    // double-click comes as a double-click event and is left alone, so it
    // counts once.
    if (!isPress(event))
        return false;

    if (watched == m_close) {
        doFadeOut();
        return true;
    }
    if (watched == m_clean) {
        setSuccessinfo(shown(QT_TR_NOOP("正在清理中...")));
        try {
            justdoit();
        } catch (const std::exception &error) {
            cleanFailed(QString::fromUtf8(error.what()));
        } catch (...) {
            cleanFailed(QStringLiteral("unknown failure"));
        }
        // The run let no user input through, and the window system's layer
        // keeps what it held back until the event loop is next woken: a close
        // or a press made during the run would wait for some later event.
        QAbstractEventDispatcher::instance()->wakeUp();
        return true;
    }
    if (watched == m_config) {
        openSettings();
        return true;
    }
    if (m_undo && watched == m_undo) {
        undoLastClean();
        return true;
    }
    return false;
}

void MainWindow::cleanFailed(const QString &why)
{
    // Whatever went wrong, the user learns it in the status line, under the
    // one failure text, and so does a terminal; the window stays usable.
    std::fprintf(stderr, "chatsweep: the clean failed: %s\n", why.toLocal8Bit().constData());
    setWarninginfo(shown(QT_TR_NOOP("清理失败，请检查配置文件后重试")) + QLatin1Char('\n') + why);
    requestEstimate();
}

void MainWindow::openSettings()
{
    try {
        // A top-level window of its own, neither a child nor modal; it frees
        // itself when it closes, as nothing refers to it afterwards.
        auto *settings = new ConfigWindow(working_dir);
        settings->setAttribute(Qt::WA_DeleteOnClose);
        connect(settings, &ConfigWindow::Signal_OneParameter, this, &MainWindow::deal_emit_slot);
    } catch (const Error &) {
        setWarninginfo(shown(QT_TR_NOOP("设置窗口无法打开，请检查ui/config.ui")));
    }
}

void MainWindow::deal_emit_slot(int set_status)
{
    if (set_status != 0 && !config_exists) {
        setSuccessinfo(shown(QT_TR_NOOP("已经准备好，可以开始了！")));
        config_exists = true;
    }
    if (set_status != 0)
        requestEstimate();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // No fade, no event loop round: a close from the window system during a
    // cleaning run must not let the run go on in a process without a window.
    // Items already moved stay in the trash; the move in progress is never cut
    // short, as closes are delivered only between items.  _Exit skips the
    // destructors of a half-torn-down application; the workers' lines are
    // flushed first.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}
