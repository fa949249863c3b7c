// The main window: the start-up warning, the presses on its labels, the
// readiness message, forms that are not ours and forms that cannot serve.

#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QUiLoader>
#include <QtTest>

#include "error.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "runwait.h"
#include "statusstyles.h"
#include "testsystem.h"
#include "toplevels.h"

namespace {

const QString missingConfig = QStringLiteral("配置文件不存在！请单击“设置”创建配置文件");
const QString ready = QStringLiteral("已经准备好，可以开始了！");

// Counts the restylings of the status line: every message is one.
class StyleChanges : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

// The warning for the "{}" of ProgramFolder::ConfigFile, which has no
// accounts.
QString configUnusable(const ProgramFolder &folder)
{
    return QStringLiteral("配置文件无法使用：%1。请修正或删除该文件后重新打开设置")
        .arg(QDir::toNativeSeparators(folder.path() + QStringLiteral("/config.json")));
}

// Takes the close events of the window it watches, and counts them.
class CloseCatcher : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        ++count;
        return true;
    }
};

QLabel *info(const MainWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("lab_info"));
}

// A click, and the clean or undo it may have started run to its end.
void press(QWidget *widget, Qt::MouseButton button)
{
    QTest::mousePress(widget, button, {}, QPoint(4, 4));
    QTest::mouseRelease(widget, button, {}, QPoint(4, 4));
    QVERIFY(waitForRun(*static_cast<MainWindow *>(widget->window())));
}

// A drag attempt through the window itself: the move that would follow a
// press that reached the window.
void moveBy(MainWindow &window, QWidget *pressed, const QPoint &by)
{
    const QPoint global = pressed->mapToGlobal(QPoint(4, 4)) + by;
    QMouseEvent move(QEvent::MouseMove, window.mapFromGlobal(global), global, Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&window, &move);
}

// Settings windows opened by a test close (and free themselves) before the
// next one starts.
void closeSettingsWindows(const MainWindow &main)
{
    closeWindowsBut(&main);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUpWarning_data()
    {
        QTest::addColumn<int>("config");
        QTest::addColumn<bool>("warned");
        QTest::newRow("no config.json") << int(ProgramFolder::NoConfig) << true;
        QTest::newRow("config.json") << int(ProgramFolder::ConfigFile) << false;
        QTest::newRow("a folder named config.json") << int(ProgramFolder::ConfigFolder) << false;
    }

    void startUpWarning()
    {
        QFETCH(int, config);
        QFETCH(bool, warned);

        ProgramFolder folder {ProgramFolder::Config(config)};
        QVERIFY(folder.isValid());
        MainWindow window(folder.path());
        QVERIFY(window.isVisible());
        if (warned) {
            QCOMPARE(info(window)->text(), missingConfig);
            QCOMPARE(info(window)->styleSheet(), warningStyle);
        } else {
            // The status line as the form gives it.
            QUiLoader loader;
            QByteArray form = ProgramFolder::ourForm(QStringLiteral("main.ui"));
            QBuffer buffer(&form);
            std::unique_ptr<QWidget> loaded(loader.load(&buffer));
            auto *formInfo = loaded->findChild<QLabel *>(QStringLiteral("lab_info"));
            QCOMPARE(info(window)->text(), formInfo->text());
            QCOMPARE(info(window)->styleSheet(), formInfo->styleSheet());
        }
    }

    // Only a click of the left button, let go over the label, starts a
    // clean; the run here fails for config.json without accounts, and says
    // so.  Other buttons, a press dragged off the label or a press alone do
    // nothing at all.
    void cleanLabelMouse_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("releasedAt"); // from the press, at (4, 4)
        QTest::addColumn<bool>("releases");
        QTest::addColumn<bool>("cleans");
        const QPoint inside(4, 4);
        QTest::newRow("left click") << int(Qt::LeftButton) << inside << true << true;
        QTest::newRow("right click") << int(Qt::RightButton) << inside << true << false;
        QTest::newRow("middle click") << int(Qt::MiddleButton) << inside << true << false;
        QTest::newRow("back button") << int(Qt::BackButton) << inside << true << false;
        QTest::newRow("left, let go outside")
            << int(Qt::LeftButton) << QPoint(4, -20) << true << false;
        QTest::newRow("left, held down") << int(Qt::LeftButton) << inside << false << false;
    }

    void cleanLabelMouse()
    {
        QFETCH(int, button);
        QFETCH(QPoint, releasedAt);
        QFETCH(bool, releases);
        QFETCH(bool, cleans);

        ProgramFolder folder(ProgramFolder::ConfigFile);
        MainWindow window(folder.path());
        const QString before = info(window)->text();
        StyleChanges changes;
        info(window)->installEventFilter(&changes);
        auto *clean = window.findChild<QWidget *>(QStringLiteral("lab_clean"));
        QTest::mousePress(clean, Qt::MouseButton(button), {}, QPoint(4, 4));
        if (releases)
            QTest::mouseRelease(clean, Qt::MouseButton(button), {}, releasedAt);
        QVERIFY(waitForRun(window));
        if (cleans) {
            QCOMPARE(info(window)->text(), configUnusable(folder));
            QCOMPARE(info(window)->styleSheet(), warningStyle);
            // "正在清理中..." first, then the warning.
            QCOMPARE(changes.count, 2);
        } else {
            QCOMPARE(info(window)->text(), before);
            QCOMPARE(changes.count, 0);
        }
    }

    // Without settings a clean press says again what to do first, in the
    // start-up's warning; with settings that cannot be used it names the
    // file, and where it breaks when the parser knows.
    void cleanPressNamesConfig_data()
    {
        QTest::addColumn<QByteArray>("content"); // none: no config.json
        QTest::addColumn<QString>("message"); // %1: the file
        QTest::newRow("no config.json") << QByteArray() << missingConfig;
        QTest::newRow("cut short")
            << QByteArray("{\"data_dir\": [],\n \"users\": [")
            << QStringLiteral("配置文件有错误：%1 第2行第12列。请修正或删除该文件后重新打开设置");
        QTest::newRow("no users") << QByteArray(
            "{}") << QStringLiteral("配置文件无法使用：%1。请修正或删除该文件后重新打开设置");
    }

    void cleanPressNamesConfig()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);

        ProgramFolder folder;
        const QString path = folder.path() + QStringLiteral("/config.json");
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        MainWindow window(folder.path());
        press(window.findChild<QWidget *>(QStringLiteral("lab_clean")), Qt::LeftButton);
        QCOMPARE(info(window)->text(), message.arg(QDir::toNativeSeparators(path)));
        QCOMPARE(info(window)->styleSheet(), warningStyle);
    }

    // The other labels too act on a left click only.
    void otherLabelsTakeLeftClicksOnly_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("button");
        for (const char *label : {"lab_close", "lab_config", "lab_undo"}) {
            QTest::addRow("%s right", label) << QString::fromLatin1(label) << int(Qt::RightButton);
            QTest::addRow("%s middle", label)
                << QString::fromLatin1(label) << int(Qt::MiddleButton);
        }
    }

    void otherLabelsTakeLeftClicksOnly()
    {
        QFETCH(QString, label);
        QFETCH(int, button);

        ProgramFolder folder;
        MainWindow window(folder.path());
        // A close would end this process with status 0, as if all passed:
        // it is caught here instead.
        CloseCatcher closes;
        window.installEventFilter(&closes);
        const QString before = info(window)->text();
        auto *target = window.findChild<QWidget *>(label);
        target->setEnabled(true); // the undo label, with nothing to undo
        press(target, Qt::MouseButton(button));
        QTest::qWait(400); // longer than the close's fade
        QCOMPARE(closes.count, 0);
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowOpacity(), 1.0);
        QCOMPARE(visibleWindows().size(), 1);
        QCOMPARE(info(window)->text(), before);
    }

    void doubleClickIsOnePress()
    {
        ProgramFolder folder(ProgramFolder::ConfigFile);
        MainWindow window(folder.path());
        auto *clean = window.findChild<QWidget *>(QStringLiteral("lab_clean"));
        StyleChanges changes;
        info(window)->installEventFilter(&changes);

        press(clean, Qt::LeftButton);
        const int onePress = changes.count;
        QVERIFY(onePress > 0);

        // What the window system delivers for a double-click.
        changes.count = 0;
        QTest::mousePress(clean, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseRelease(clean, Qt::LeftButton, {}, QPoint(4, 4));
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(4, 4),
                           clean->mapToGlobal(QPoint(4, 4)), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(clean, &second);
        QTest::mouseRelease(clean, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(waitForRun(window));
        QCOMPARE(changes.count, onePress);
        QCOMPARE(info(window)->text(), configUnusable(folder));
    }

    // A press on a label never reaches the window, so it never starts a drag;
    // a press elsewhere does.
    void pressConsumed_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<bool>("drags");
        QTest::newRow("lab_clean") << QStringLiteral("lab_clean") << false;
        QTest::newRow("lab_config") << QStringLiteral("lab_config") << false;
        QTest::newRow("lab_info") << QStringLiteral("lab_info") << true;
        QTest::newRow("bar_progress") << QStringLiteral("bar_progress") << true;
    }

    void pressConsumed()
    {
        QFETCH(QString, widget);
        QFETCH(bool, drags);

        ProgramFolder folder;
        MainWindow window(folder.path());
        auto *target = window.findChild<QWidget *>(widget);
        const QPoint start = window.pos();
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(4, 4));
        moveBy(window, target, QPoint(50, 30));
        QCOMPARE(window.pos() - start, drags ? QPoint(50, 30) : QPoint());
        closeSettingsWindows(window);
    }

    // Every click opens another, independent settings window; the main
    // window's status line is left alone.
    void configPressOpensSettings()
    {
        ProgramFolder folder;
        MainWindow window(folder.path());
        auto *config = window.findChild<QWidget *>(QStringLiteral("lab_config"));
        press(config, Qt::LeftButton);
        press(config, Qt::LeftButton);
        const QList<QWidget *> windows = visibleWindows();
        QCOMPARE(windows.size(), 3);
        for (QWidget *settings : windows) {
            if (settings != &window) {
                QVERIFY(settings->isWindow());
                QVERIFY(!settings->isModal());
                QCOMPARE(settings->parentWidget(), nullptr);
            }
        }
        QCOMPARE(info(window)->text(), missingConfig);
        closeSettingsWindows(window);
    }

    // Steps: "save N" (a settings window saved with N), "clean" (a press on
    // the clean label).
    void readiness_data()
    {
        QTest::addColumn<int>("config");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("styleSheet");

        QTest::newRow("first save without config")
            << int(ProgramFolder::NoConfig) << QStringList {QStringLiteral("save 1")} << ready
            << successStyle;
        QTest::newRow("any non-zero status")
            << int(ProgramFolder::NoConfig) << QStringList {QStringLiteral("save -3")} << ready
            << successStyle;
        QTest::newRow("zero status")
            << int(ProgramFolder::NoConfig) << QStringList {QStringLiteral("save 0")}
            << missingConfig << warningStyle;
        QTest::newRow("second save shows nothing new")
            << int(ProgramFolder::NoConfig)
            << QStringList {QStringLiteral("save 1"), QStringLiteral("clean"),
                            QStringLiteral("save 1")}
            << missingConfig << warningStyle;
        QTest::newRow("config at start")
            << int(ProgramFolder::ConfigFile)
            << QStringList {QStringLiteral("clean"), QStringLiteral("save 1")}
            << QStringLiteral("unusable") << warningStyle;
    }

    void readiness()
    {
        QFETCH(int, config);
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        QFETCH(QString, styleSheet);

        ProgramFolder folder {ProgramFolder::Config(config)};
        MainWindow window(folder.path());
        for (const QString &step : qAsConst(steps)) {
            if (step == QLatin1String("clean"))
                press(window.findChild<QWidget *>(QStringLiteral("lab_clean")), Qt::LeftButton);
            else
                window.deal_emit_slot(step.mid(5).toInt());
        }
        QCOMPARE(info(window)->text(),
                 text == QLatin1String("unusable") ? configUnusable(folder) : text);
        QCOMPARE(info(window)->styleSheet(), styleSheet);
    }

    void formsNotOurs_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::newRow("generated main window") << bareMainWindowForm();
        QTest::newRow("plain widgets") << bareWidgetForm();
    }

    void formsNotOurs()
    {
        QFETCH(QByteArray, form);

        ProgramFolder folder;
        folder.writeMainForm(form);
        MainWindow window(folder.path());
        QVERIFY(window.isVisible());
        QVERIFY(window.findChild<QProgressBar *>(QStringLiteral("bar_progress")));
        QCOMPARE(info(window)->text(), missingConfig);
        press(window.findChild<QWidget *>(QStringLiteral("lab_clean")), Qt::LeftButton);
        QCOMPARE(info(window)->text(), missingConfig);
    }

    void brokenForm_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("named"); // all in the message
        const QStringList file = {QStringLiteral("ui/main.ui")};
        QTest::newRow("missing") << QStringLiteral("missing") << file;
        QTest::newRow("unparsable") << QStringLiteral("unparsable") << file;
        QTest::newRow("empty") << QStringLiteral("empty") << file;
        QTest::newRow("a folder") << QStringLiteral("folder") << file;
        for (const char *name :
             {"mainFrame", "lab_info", "lab_close", "lab_clean", "lab_config", "bar_progress"}) {
            const QString widget = QString::fromLatin1(name);
            QTest::newRow(name) << QStringLiteral("no ") + widget << QStringList {widget};
        }
        QTest::newRow("lab_info not a label")
            << QStringLiteral("lab_info not a label")
            << QStringList {QStringLiteral("lab_info"), QStringLiteral("QLabel")};
        QTest::newRow("bar_progress not a progress bar")
            << QStringLiteral("bar not a progress bar")
            << QStringList {QStringLiteral("bar_progress"), QStringLiteral("QProgressBar")};
    }

    void brokenForm()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, named);

        ProgramFolder folder;
        folder.breakMainForm(kind);
        QString message;
        try {
            MainWindow window(folder.path());
            QFAIL("the window was built");
        } catch (const Error &error) {
            message = QString::fromUtf8(error.what());
        }
        for (const QString &part : qAsConst(named))
            QVERIFY2(message.contains(part), qPrintable(message));
        QCOMPARE(visibleWindows(), QList<QWidget *>());
    }
};

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(icons);
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
