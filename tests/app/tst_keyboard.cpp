// Keyboard and screen readers on both windows: Tab reaches every control in
// reading order and the focus shows; Enter and Space act as a click does on
// the main window's labels; Qt's accessibility tree names every control and
// announces each status message.

#include <algorithm>
#include <cstdlib>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QtTest>

#include "configjson.h"
#include "configwindow.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "runwait.h"
#include "schedule.h"
#include "testsystem.h"
#include "toplevels.h"

namespace {

const QString missingConfig = QStringLiteral("配置文件不存在！请单击“设置”创建配置文件");
const QString ready = QStringLiteral("准备就绪"); // the form's, with a config.json

const QString nothingToClean = QStringLiteral("没有需要清理的文件");

const QByteArray oneAccount = ConfigJson::document(
    {QStringLiteral("C:\\d\\alice")}, {ConfigJson::record("alice", "365", "false", "cpv")});

// A program folder with oneAccount's config.json: a clean press finds
// nothing to clean there (the account's folder does not exist) and says so,
// while the status line stays as the form gives it until then.
std::unique_ptr<ProgramFolder> withAccount()
{
    auto folder = std::make_unique<ProgramFolder>();
    QFile file(folder->path() + QStringLiteral("/config.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(oneAccount) != oneAccount.size())
        return nullptr;
    return folder;
}

bool activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// Status-line announcements: the name each NameChanged event carried.
QStringList announced;

void recordUpdate(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::NameChanged
        && event->object()->objectName() == QLatin1String("lab_info"))
        announced << event->accessibleInterface()->text(QAccessible::Name);
}

// A scheduler that holds nothing and takes every change: the schedule's
// choice is then in the tab order on every platform, and no test reaches
// the machine's own.
class IdleScheduler : public Schedule::Scheduler
{
public:
    Schedule::Frequency current() override { return Schedule::Frequency::Off; }
    void set(Schedule::Frequency, const QString &) override { }
};

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Q_INIT_RESOURCE(icons);
        ConfigWindow::setSchedulerSource([] { return std::make_unique<IdleScheduler>(); });
        QVERIFY(m_home.isValid());
        useTestHome(m_home.path());
    }

    void cleanup() { closeWindowsBut(nullptr); }

    // From the control focused at opening, Tab walks every control in
    // reading order and comes back; Shift+Tab walks back.
    void tabOrder_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QStringList>("order");
        // Without a config.json the main window opens on the settings label.
        QTest::newRow("main window")
            << false
            << QStringList {QStringLiteral("lab_config"), QStringLiteral("lab_history"),
                            QStringLiteral("lab_close"), QStringLiteral("lab_clean")};
        QTest::newRow("settings window")
            << true
            << QStringList {QStringLiteral("combo_user"),      QStringLiteral("check_is_clean"),
                            QStringLiteral("line_gobackdays"), QStringLiteral("check_picdown"),
                            QStringLiteral("check_files"),     QStringLiteral("check_video"),
                            QStringLiteral("check_picscache"), QStringLiteral("combo_schedule"),
                            QStringLiteral("btn_file"),        QStringLiteral("btn_cancel"),
                            QStringLiteral("btn_close")};
    }

    void tabOrder()
    {
        QFETCH(bool, settings);
        QFETCH(QStringList, order);

        std::unique_ptr<Window> window = open(settings);
        QVERIFY(activate(window.get()));
        QStringList forward {focusName()};
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << focusName();
        }
        QCOMPARE(forward, order + QStringList {order.first()});

        QStringList backward;
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            backward << focusName();
        }
        QStringList reversed(order.rbegin(), order.rend());
        QCOMPARE(backward, reversed);

        // The order is the one the window shows, rows top to bottom, each
        // left to right, from wherever the focus starts.
        auto centre = [&](const QString &name) {
            QWidget *widget = window->findChild<QWidget *>(name);
            return widget->mapTo(window.get(), widget->rect().center());
        };
        QStringList shown = order;
        std::sort(shown.begin(), shown.end(), [&](const QString &a, const QString &b) {
            const QPoint pa = centre(a);
            const QPoint pb = centre(b);
            if (std::abs(pa.y() - pb.y()) > 8)
                return pa.y() < pb.y();
            return pa.x() < pb.x();
        });
        const int start = shown.indexOf(order.first());
        QCOMPARE(shown.mid(start) + shown.mid(0, start), order);
    }

    // A control with the keyboard focus looks different from one without.
    void focusIsDrawn_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QString>("control");
        for (const char *name : {"lab_close", "lab_clean", "lab_config", "lab_undo"})
            QTest::newRow(name) << false << QString::fromLatin1(name);
        for (const char *name : {"combo_user", "line_gobackdays", "check_is_clean", "check_picdown",
                                 "btn_file", "btn_close"})
            QTest::newRow(name) << true << QString::fromLatin1(name);
    }

    void focusIsDrawn()
    {
        QFETCH(bool, settings);
        QFETCH(QString, control);

        std::unique_ptr<Window> window = open(settings);
        QVERIFY(activate(window.get()));
        auto *widget = window->findChild<QWidget *>(control);
        // The undo label takes the focus only while there is a clean to undo.
        widget->setEnabled(true);
        // The focus on another control first.
        const QString park = QLatin1String(settings ? "btn_file" : "lab_config");
        const QString other = control == park ? QStringLiteral("check_is_clean") : park;
        window
            ->findChild<QWidget *>(
                control == QLatin1String("lab_config") ? QStringLiteral("lab_clean") : other)
            ->setFocus(Qt::TabFocusReason);
        QVERIFY(!widget->hasFocus());
        const QImage without = widget->grab().toImage();
        widget->setFocus(Qt::TabFocusReason);
        QVERIFY(widget->hasFocus());
        const QImage with = widget->grab().toImage();
        QVERIFY2(with != without, "the focus is not drawn");
    }

    // Enter, the keypad's Enter and Space act on the focused label as a
    // click does; held-down repeats and other keys do nothing.
    void keysPress_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("acts");
        const int none = Qt::NoModifier;
        for (const char *label : {"lab_clean", "lab_config"}) {
            const QString name = QString::fromLatin1(label);
            QTest::addRow("%s Return", label)
                << name << int(Qt::Key_Return) << none << false << true;
            QTest::addRow("%s Enter", label)
                << name << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true;
            QTest::addRow("%s Space", label) << name << int(Qt::Key_Space) << none << false << true;
            QTest::addRow("%s Shift+Space", label)
                << name << int(Qt::Key_Space) << int(Qt::ShiftModifier) << false << true;
            QTest::addRow("%s repeated Space", label)
                << name << int(Qt::Key_Space) << none << true << false;
            QTest::addRow("%s Ctrl+Return", label)
                << name << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << false;
            QTest::addRow("%s A", label) << name << int(Qt::Key_A) << none << false << false;
            QTest::addRow("%s Esc", label) << name << int(Qt::Key_Escape) << none << false << false;
        }
    }

    void keysPress()
    {
        QFETCH(QString, label);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, acts);

        const auto folder = withAccount();
        QVERIFY(folder);
        MainWindow window(folder->path());
        QVERIFY(activate(&window));
        auto *target = window.findChild<QWidget *>(label);
        target->setFocus(Qt::TabFocusReason);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(),
                        autoRepeat);
        QApplication::sendEvent(target, &press);
        QVERIFY(waitForRun(window));

        if (label == QLatin1String("lab_clean")) {
            QCOMPARE(info(window)->text(), acts ? nothingToClean : ready);
        } else {
            QCOMPARE(visibleWindows().size(), acts ? 2 : 1);
            QCOMPARE(info(window)->text(), ready);
        }
        closeWindowsBut(&window);
    }

    // Role and name of every control, as a screen reader reads them.
    void rolesAndNames_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("lab_close") << false << QStringLiteral("lab_close")
                                   << int(QAccessible::Button) << QStringLiteral("退出");
        QTest::newRow("lab_clean") << false << QStringLiteral("lab_clean")
                                   << int(QAccessible::Button) << QStringLiteral("开始清理");
        QTest::newRow("lab_config") << false << QStringLiteral("lab_config")
                                    << int(QAccessible::Button) << QStringLiteral("设置");
        QTest::newRow("main lab_info")
            << false << QStringLiteral("lab_info") << int(QAccessible::StatusBar) << missingConfig;
        QTest::newRow("lab_undo") << false << QStringLiteral("lab_undo") << int(QAccessible::Button)
                                  << QStringLiteral("撤销上次清理");
        QTest::newRow("bar_progress")
            << false << QStringLiteral("bar_progress") << int(QAccessible::ProgressBar)
            << QStringLiteral("清理进度");
        QTest::newRow("main lab_logo")
            << false << QStringLiteral("lab_logo") << int(QAccessible::Graphic)
            << QStringLiteral("微信清理助手标志");
        QTest::newRow("lab_picture")
            << false << QStringLiteral("lab_picture") << int(QAccessible::Graphic)
            << QStringLiteral("微信清理助手插图");
        // Named by its caption, not by the account it shows.
        QTest::newRow("combo_user") << true << QStringLiteral("combo_user")
                                    << int(QAccessible::ComboBox) << QStringLiteral("账号");
        QTest::newRow("line_gobackdays")
            << true << QStringLiteral("line_gobackdays") << int(QAccessible::EditableText)
            << QStringLiteral("保留天数");
        QTest::newRow("check_is_clean") << true << QStringLiteral("check_is_clean")
                                        << int(QAccessible::CheckBox) << QStringLiteral("参与清理");
        QTest::newRow("check_picscache")
            << true << QStringLiteral("check_picscache") << int(QAccessible::CheckBox)
            << QStringLiteral("图片缓存");
        QTest::newRow("btn_file") << true << QStringLiteral("btn_file") << int(QAccessible::Button)
                                  << QStringLiteral("选择文件夹");
        QTest::newRow("btn_cancel") << true << QStringLiteral("btn_cancel")
                                    << int(QAccessible::Button) << QStringLiteral("取消");
        QTest::newRow("btn_close") << true << QStringLiteral("btn_close")
                                   << int(QAccessible::Button) << QStringLiteral("保存并关闭");
        QTest::newRow("settings lab_logo")
            << true << QStringLiteral("lab_logo") << int(QAccessible::Graphic)
            << QStringLiteral("微信清理助手标志");
        QTest::newRow("settings lab_info")
            << true << QStringLiteral("lab_info") << int(QAccessible::StatusBar)
            << QStringLiteral("加载配置文件成功");
    }

    void rolesAndNames()
    {
        QFETCH(bool, settings);
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);

        std::unique_ptr<Window> window = open(settings);
        QAccessibleInterface *iface
            = QAccessible::queryAccessibleInterface(window->findChild<QWidget *>(control));
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }

    // The captions beside the chooser and the age field label them.
    void captionsLabel_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        QTest::newRow("combo_user") << QStringLiteral("combo_user") << QStringLiteral("账号");
        QTest::newRow("line_gobackdays")
            << QStringLiteral("line_gobackdays") << QStringLiteral("保留天数");
    }

    void captionsLabel()
    {
        QFETCH(QString, control);
        QFETCH(QString, caption);

        std::unique_ptr<Window> window = open(true);
        QAccessibleInterface *iface
            = QAccessible::queryAccessibleInterface(window->findChild<QWidget *>(control));
        QStringList labels;
        for (const auto &relation : iface->relations(QAccessible::Label))
            labels << relation.first->text(QAccessible::Name);
        QCOMPARE(labels, QStringList {caption});
    }

    // Whatever can take the focus has a name to be read by.
    void everyFocusableControlNamed_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::newRow("main window") << false;
        QTest::newRow("settings window") << true;
    }

    void everyFocusableControlNamed()
    {
        QFETCH(bool, settings);

        std::unique_ptr<Window> window = open(settings);
        int focusable = 0;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window.get()))
                continue;
            ++focusable;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
            QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
        }
        QVERIFY(focusable >= 3);
    }

    // The press action does what a click does: a clean press, a settings
    // window.
    void pressAction()
    {
        const auto folder = withAccount();
        QVERIFY(folder);
        MainWindow window(folder->path());
        for (const char *name : {"lab_clean", "lab_config"}) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(
                window.findChild<QWidget *>(QString::fromLatin1(name)));
            QVERIFY(iface->actionInterface());
            QVERIFY(iface->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            // During the clean the settings label takes no press.
            if (qstrcmp(name, "lab_clean") == 0)
                QTRY_COMPARE(info(window)->text(), nothingToClean);
        }
        QTRY_COMPARE(visibleWindows().size(), 2);
        closeWindowsBut(&window);
    }

    // Each message is announced once, a repeated one too.  Needs a running
    // accessibility bus (with-atspi.sh); offscreen there is none.  Where the
    // bus was started for this test, a bridge that stays off is a failure.
    void statusAnnounced()
    {
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 2000)) {
            if (qEnvironmentVariableIsSet("CHATSWEEP_EXPECT_ACCESSIBILITY"))
                QFAIL("the accessibility bridge did not come up on the bus started for it");
            QSKIP("no accessibility bridge is active on this platform");
        }
        const auto previous = QAccessible::installUpdateHandler(recordUpdate);
        const auto folder = withAccount();
        QVERIFY(folder);
        const QString failed = nothingToClean;
        {
            MainWindow window(folder->path());
            announced.clear();
            auto *clean = window.findChild<QWidget *>(QStringLiteral("lab_clean"));
            QTest::keyClick(clean, Qt::Key_Space);
            QVERIFY(waitForRun(window));
            QTest::keyClick(clean, Qt::Key_Space);
            QVERIFY(waitForRun(window));
            window.setWarninginfo(failed);
        }
        QAccessible::installUpdateHandler(previous);
        const QString running = QStringLiteral("正在清理中...");
        QCOMPARE(announced, QStringList({running, failed, running, failed, failed}));
    }

    // Alt and the letter a caption underlines act on it, in the window that
    // has the focus, wherever the focus is in it.
    void mnemonics_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::newRow("lab_clean")
            << false << QStringLiteral("lab_clean") << QStringLiteral("Alt+C");
        QTest::newRow("lab_config")
            << false << QStringLiteral("lab_config") << QStringLiteral("Alt+S");
        QTest::newRow("lab_undo") << false << QStringLiteral("lab_undo") << QStringLiteral("Alt+U");
        QTest::newRow("lab_details")
            << false << QStringLiteral("lab_details") << QStringLiteral("Alt+D");
        QTest::newRow("btn_file") << true << QStringLiteral("btn_file") << QStringLiteral("Alt+F");
        QTest::newRow("btn_cancel")
            << true << QStringLiteral("btn_cancel") << QStringLiteral("Alt+C");
        QTest::newRow("btn_close")
            << true << QStringLiteral("btn_close") << QStringLiteral("Alt+S");
    }

    void mnemonics()
    {
        QFETCH(bool, settings);
        QFETCH(QString, control);
        QFETCH(QString, key);

        const auto folder = withAccount();
        QVERIFY(folder);
        std::unique_ptr<Window> window;
        if (settings)
            window = std::make_unique<ConfigWindow>(folder->path());
        else
            window = std::make_unique<MainWindow>(folder->path());
        QVERIFY(activate(window.get()));
        auto *target = window->findChild<QWidget *>(control);
        QVERIFY(target);
        target->setEnabled(true); // the undo label, with nothing to undo
        target->setVisible(true); // the details label, with nothing to list
        // The same press as a click, seen by what the click does.
        bool pressed = false;
        int pickAsked = 0;
        ConfigWindow::setFolderDialog([&](QWidget *, const QString &) {
            ++pickAsked;
            return QString();
        });
        const QString before = info(*window)->text();
        const QKeySequence sequence(key);
        QTest::keySequence(window.get(), sequence);
        // A button's own mnemonic clicks it a moment later, as it shows the
        // press.
        pressed = QTest::qWaitFor(
            [&] {
                if (control == QLatin1String("lab_config"))
                    return visibleWindows().size() == 2;
                if (control == QLatin1String("btn_file"))
                    return pickAsked == 1;
                if (control == QLatin1String("btn_cancel") || control == QLatin1String("btn_close"))
                    return !window->isVisible();
                return info(*window)->text() != before;
            },
            2000);
        ConfigWindow::setFolderDialog({});
        QVERIFY2(pressed, qPrintable(control));
        // The screen reader learns the key too.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
        if (iface->actionInterface() && !settings)
            QCOMPARE(iface->actionInterface()->keyBindingsForAction(
                         QAccessibleActionInterface::pressAction()),
                     QStringList {sequence.toString(QKeySequence::NativeText)});
        // Closing the main window would end the test's process.
        closeWindowsBut(settings ? nullptr : window.get());
    }

    // The window opens with the focus on what comes next: the settings
    // while there are none, the clean otherwise.
    void focusAtOpening_data()
    {
        QTest::addColumn<int>("config");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no config.json")
            << int(ProgramFolder::NoConfig) << QStringLiteral("lab_config");
        QTest::newRow("config.json")
            << int(ProgramFolder::ConfigFile) << QStringLiteral("lab_clean");
    }

    void focusAtOpening()
    {
        QFETCH(int, config);
        QFETCH(QString, focused);

        ProgramFolder folder {ProgramFolder::Config(config)};
        MainWindow window(folder.path());
        QVERIFY(activate(&window));
        QCOMPARE(focusName(), focused);
    }

    // Esc in the main window closes nothing, starts nothing and opens
    // nothing, wherever the focus is.
    void escapeInMainWindow()
    {
        const auto folder = withAccount();
        QVERIFY(folder);
        MainWindow window(folder->path());
        QVERIFY(activate(&window));
        for (const char *name : {"lab_clean", "lab_config", "lab_close"}) {
            window.findChild<QWidget *>(QLatin1String(name))->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QTest::qWait(400); // longer than a fade
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowOpacity(), 1.0);
        QCOMPARE(info(window)->text(), ready);
        QCOMPARE(visibleWindows().size(), 1);
    }

private:
    static QLabel *info(const Window &window)
    {
        return window.findChild<QLabel *>(QStringLiteral("lab_info"));
    }

    std::unique_ptr<Window> open(bool settings)
    {
        if (!settings)
            return std::make_unique<MainWindow>(m_folder.path());
        QFile file(m_folder.path() + QStringLiteral("/config.json"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(oneAccount) < 0)
            return nullptr;
        file.close();
        auto window = std::make_unique<ConfigWindow>(m_folder.path());
        QFile::remove(file.fileName());
        return window;
    }

    QTemporaryDir m_home;
    ProgramFolder m_folder;
};

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
