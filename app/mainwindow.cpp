#include "mainwindow.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QShortcut>
#include <QThread>
#include <QTimer>

#include "accessibility.h"
#include "configfile.h"
#include "configwindow.h"
#include "error.h"
#include "estimator.h"
#include "programfiles.h"
#include "runprogress.h"

namespace {

// How long the start-up estimate waits for a first frame at most.
constexpr int firstFrameWaitMilliseconds = 1000;

const char *const missingConfigText
    = QT_TRANSLATE_NOOP("MainWindow", "配置文件不存在！请单击“设置”创建配置文件");
const char *const cleanFailedText
    = QT_TRANSLATE_NOOP("MainWindow", "清理失败，请检查配置文件后重试");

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
    m_status = requireWidget<QLabel>(QStringLiteral("lab_info"));
    _frame();
    _eventfilter();
    doFadeIn();

    config_exists = true;
    if (!ConfigFile::exists(ProgramFiles::of(working_dir).configFile())) {
        setWarninginfo(shown(missingConfigText));
        config_exists = false;
    }
    // Enter at once does what comes next: the settings when there are none
    // yet, else the window's main task; never its close.
    (config_exists ? m_clean : m_config)->setFocus(Qt::OtherFocusReason);
    refreshUndo();
    refreshDetails();
    if (config_exists) {
        // Like the estimate, after the first frame: the sweep reads every
        // info file of the trash, which would otherwise slow the frame.
        m_sweepAfterFirstFrame = true;
        QTimer::singleShot(firstFrameWaitMilliseconds, this, &MainWindow::startDeferredEstimate);
    }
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

MainWindow::~MainWindow()
{
    // A window torn down mid-run (a test, the end of the process) lets the
    // item in hand finish, never more.
    if (m_work) {
        m_progress->stopAsked.store(true);
        m_work->wait();
    }
}

bool MainWindow::event(QEvent *event)
{
    // Queued, so that the frame being painted is flushed first.
    if (event->type() == QEvent::Paint && (m_estimateAfterFirstFrame || m_sweepAfterFirstFrame))
        QTimer::singleShot(0, this, &MainWindow::startDeferredEstimate);
    return Window::event(event);
}

void MainWindow::startDeferredEstimate()
{
    // Queued first, so that the estimate finds the trash swept; a clean or
    // an undo since has cleared the flag, and swept for itself.
    if (m_sweepAfterFirstFrame) {
        m_sweepAfterFirstFrame = false;
        sweepOrphans();
    }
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
    m_details = findChild<QLabel *>(QStringLiteral("lab_details"));
    m_history = findChild<QLabel *>(QStringLiteral("lab_history"));
    for (QWidget *control :
         {m_close, m_clean, m_config, static_cast<QWidget *>(m_undo),
          static_cast<QWidget *>(m_details), static_cast<QWidget *>(m_history)}) {
        if (!control)
            continue;
        control->installEventFilter(this);
        // Reached by Tab, in the form's order, but not taken by a click, so
        // that the focus frame shows only for those who use the keyboard.
        control->setFocusPolicy(Qt::TabFocus);
        if (auto *label = qobject_cast<QLabel *>(control)) {
            Accessibility::makeButton(label);
            // Alt and the letter the caption marks act as Enter on the label;
            // the close, an icon without a caption, takes Ctrl+Q (Qt's Quit
            // has none on Windows).
            QKeySequence key = Accessibility::takeMnemonic(label);
            if (key.isEmpty() && control == m_close)
                key = QKeySequence(Qt::CTRL | Qt::Key_Q);
            if (!key.isEmpty()) {
                auto *shortcut = new QShortcut(key, this);
                connect(shortcut, &QShortcut::activated, this, [this, control] {
                    // lab_details is hidden while there is nothing to list.
                    if (control->isEnabled() && control->isVisible())
                        press(control);
                });
            }
        }
    }
    // Esc stops a run after the item in hand; between runs it does nothing.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &MainWindow::stopRun);
    for (const char *name : {"lab_logo", "lab_picture"}) {
        if (auto *image = findChild<QLabel *>(QLatin1String(name)))
            Accessibility::makeImage(image);
    }
}

namespace {

// Enter or Space on the focused label; a held key repeats, and must not
// start a second run.
bool isKeyPress(const QEvent *event)
{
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
    auto *control = qobject_cast<QWidget *>(watched);
    if (!control
        || !(control == m_close || control == m_clean || control == m_config
             || (m_undo && control == m_undo) || (m_details && control == m_details)
             || (m_history && control == m_history)))
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Taken, so that no press on a label starts a drag of the window; a
        // left press arms the label, the release decides.  The second press
        // of a double-click arms nothing, so a double-click acts once.
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        m_armed = event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton
            ? control
            : nullptr;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // A click is deliberate: the left button, let go over the label it
        // was pressed on.  Other buttons, and a press dragged off, do nothing.
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const bool click = mouse->button() == Qt::LeftButton && m_armed == control
            && control->rect().contains(mouse->pos());
        m_armed = nullptr;
        if (click)
            press(control);
        return true;
    }
    default:
        if (!isKeyPress(event))
            return false;
        press(control);
        return true;
    }
}

void MainWindow::press(QWidget *control)
{
    // During a run the clean label is its stop, a close waits for the item
    // in hand, the history of past cleans can be read, and nothing else
    // starts.
    if (running()) {
        if (control == m_clean) {
            stopRun();
        } else if (control == m_close) {
            m_closeAfterRun = true;
            stopRun();
        } else if (m_history && control == m_history) {
            openHistory();
        }
        return;
    }
    if (control == m_close) {
        doFadeOut();
        return;
    }
    if (control == m_clean) {
        cleanPress();
        return;
    }
    if (control == m_config) {
        openSettings();
        return;
    }
    if (m_undo && control == m_undo) {
        undoLastClean();
        return;
    }
    if (m_details && control == m_details) {
        showDetails();
        return;
    }
    if (m_history && control == m_history)
        openHistory();
}

void MainWindow::cleanPress()
{
    // Without settings there is nothing to run: say again what to do first.
    if (!ConfigFile::exists(ProgramFiles::of(working_dir).configFile())) {
        setWarninginfo(shown(missingConfigText));
        return;
    }
    justdoit();
}

void MainWindow::cleanFailed(const QString &why)
{
    // Whatever went wrong, the user learns it in the status line, and so
    // does a terminal; the window stays usable.  A broken config.json is
    // named, with where it breaks; anything else comes under the one failure
    // text.
    std::fprintf(stderr, "chatsweep: the clean failed: %s\n", why.toLocal8Bit().constData());
    const std::optional<QString> problem
        = configProblem(ProgramFiles::of(working_dir).configFile());
    setWarninginfo(problem ? *problem : shown(cleanFailedText) + QLatin1Char('\n') + why);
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
    // A close during a run stops it after the item in hand and ends the
    // program then: a move is never cut short, and what moved is in the
    // record for the undo.
    if (running()) {
        event->ignore();
        m_closeAfterRun = true;
        stopRun();
        return;
    }
    event->accept();
    // No fade, no event loop round.  _Exit skips the destructors of a
    // half-torn-down application; the workers' lines are flushed first.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}
