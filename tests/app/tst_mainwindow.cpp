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
#include "statusstyles.h"
#include "testsystem.h"
#include "toplevels.h"

namespace {

const QString missingConfig = QStringLiteral("配置文件不存在！请单击“设置”创建配置文件");
const QString cleanFailed = QStringLiteral("清理失败，请检查配置文件后重试");

// The status line's own text: a failed clean adds the error's message below
// it on a line of its own, which tst_cleanpress checks.
QString headline(const QString &text)
{
    return text.section(QLatin1Char('\n'), 0, 0);
}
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

QLabel *info(const MainWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("lab_info"));
}

void press(QWidget *widget, Qt::MouseButton button)
{
    QTest::mousePress(widget, button, {}, QPoint(4, 4));
    QTest::mouseRelease(widget, button, {}, QPoint(4, 4));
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

    // A press of any button on the clean label runs the cleaning run, which
    // fails here for want of a configuration.
    void cleanPress_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    void cleanPress()
    {
        QFETCH(int, button);

        ProgramFolder folder;
        MainWindow window(folder.path());
        StyleChanges changes;
        info(window)->installEventFilter(&changes);
        QTest::mousePress(window.findChild<QWidget *>(QStringLiteral("lab_clean")),
                          Qt::MouseButton(button));
        QCOMPARE(headline(info(window)->text()), cleanFailed);
        QCOMPARE(info(window)->styleSheet(), warningStyle);
        // "正在清理中..." first, then the warning.
        QCOMPARE(changes.count, 2);
    }

    void doubleClickIsOnePress()
    {
        ProgramFolder folder;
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
        QCOMPARE(changes.count, onePress);
        QCOMPARE(headline(info(window)->text()), cleanFailed);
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

    // Every press of any button opens another, independent settings window;
    // the main window's status line is left alone.
    void configPressOpensSettings()
    {
        ProgramFolder folder;
        MainWindow window(folder.path());
        auto *config = window.findChild<QWidget *>(QStringLiteral("lab_config"));
        press(config, Qt::RightButton);
        press(config, Qt::MiddleButton);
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
            << cleanFailed << warningStyle;
        QTest::newRow("config at start")
            << int(ProgramFolder::ConfigFile)
            << QStringList {QStringLiteral("clean"), QStringLiteral("save 1")} << cleanFailed
            << warningStyle;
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
        QCOMPARE(headline(info(window)->text()), text);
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
        QCOMPARE(headline(info(window)->text()), cleanFailed);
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
