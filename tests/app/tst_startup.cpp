// Start-up and the end of the process, in child processes: the program with
// a form that cannot serve, and a main window closed by the window system or
// through its close label (by mouse, key or a screen reader's press).

#include <cstdio>

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "mainwindow.h"
#include "programfolder.h"
#include "testsystem.h"

namespace {

const char childVariable[] = "CHATSWEEP_TEST_CHILD";

QProcessEnvironment childEnvironment(const QString &scratch)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), scratch);
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch + QStringLiteral("/data"));
    // Qt warns on stderr without one; the tests count stderr's lines.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch);
    return env;
}

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The child: a main window on the program folder given, closed as `how`
// says once its fade-in is over.  The process should end inside the close;
// returning from here is a failure.
int runChild(const QString &how, const QString &programFolder)
{
    MainWindow window(programFolder);
    auto *fade = window.findChild<QPropertyAnimation *>();
    if (!fade)
        return 4;
    QElapsedTimer clock;
    QObject::connect(fade, &QAbstractAnimation::stateChanged, [&](QAbstractAnimation::State state) {
        if (state == QAbstractAnimation::Running && clock.isValid())
            say("fade started");
    });
    // Connected before the fade-out connects the close, so it runs first.
    QObject::connect(fade, &QAbstractAnimation::finished, [&] {
        if (clock.isValid())
            std::printf("fade ended after %lld ms\n", static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
    });
    if (!QTest::qWaitFor([&] { return fade->state() == QAbstractAnimation::Stopped; }, 3000))
        return 5;

    say("closing");
    clock.start();
    if (how == QLatin1String("system")) {
        // What a close request of the window system turns into.
        QCloseEvent close;
        QApplication::sendEvent(window.windowHandle(), &close);
    } else if (how == QLatin1String("shortcut")) {
        // The close has no caption to mark a letter of: Ctrl+Q.
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return 7;
        QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_Q));
    } else if (how == QLatin1String("key")) {
        QTest::keyClick(window.findChild<QWidget *>(QStringLiteral("lab_close")), Qt::Key_Return);
    } else if (how == QLatin1String("action")) {
        // What a screen reader's press does.
        QAccessibleInterface *close = QAccessible::queryAccessibleInterface(
            window.findChild<QWidget *>(QStringLiteral("lab_close")));
        if (!close || !close->actionInterface())
            return 6;
        close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
        QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("lab_close")), Qt::LeftButton);
    }
    QTest::qWait(2000);
    say("still running");
    return 3;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_scratch.isValid()); }

    void close_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("fades");
        QTest::newRow("window system") << QStringLiteral("system") << false;
        QTest::newRow("close label, click") << QStringLiteral("label") << true;
        QTest::newRow("close label, Return key") << QStringLiteral("key") << true;
        QTest::newRow("close label, Ctrl+Q") << QStringLiteral("shortcut") << true;
        QTest::newRow("close label, press action") << QStringLiteral("action") << true;
    }

    void close()
    {
        QFETCH(QString, how);
        QFETCH(bool, fades);

        ProgramFolder folder;
        QProcess child;
        QProcessEnvironment env = childEnvironment(m_scratch.path());
        env.insert(QString::fromLatin1(childVariable), how);
        env.insert(QStringLiteral("CHATSWEEP_TEST_FOLDER"), folder.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(15000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(out.contains(QLatin1String("closing")), qPrintable(out));
        QVERIFY2(!out.contains(QLatin1String("still running")), qPrintable(out));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(out.contains(QLatin1String("fade started")), fades);
        if (fades) {
            const QRegularExpression ended(QStringLiteral("fade ended after (\\d+) ms"));
            const QRegularExpressionMatch match = ended.match(out);
            QVERIFY2(match.hasMatch(), qPrintable(out));
            // Qt's animation clock may lag up to 50 ms behind a starting
            // fade, which then ends that much early.
            QVERIFY2(match.captured(1).toInt() >= 250 - 50, qPrintable(out));
        }
    }

    // The program itself, copied into a program folder whose main form
    // cannot serve, started from another working folder.
    void failedStartUp_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        const QString file = QStringLiteral("ui/main.ui");
        QTest::newRow("missing") << QStringLiteral("missing") << file;
        QTest::newRow("unparsable") << QStringLiteral("unparsable") << file;
        QTest::newRow("a folder") << QStringLiteral("folder") << file;
        QTest::newRow("no lab_config")
            << QStringLiteral("no lab_config") << QStringLiteral("lab_config");
        QTest::newRow("no mainFrame")
            << QStringLiteral("no mainFrame") << QStringLiteral("mainFrame");
    }

    void failedStartUp()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);

        ProgramFolder folder;
        folder.breakMainForm(kind);
        const QString program = folder.path() + QStringLiteral("/chatsweep");
        QVERIFY(QFile::copy(QStringLiteral(CHATSWEEP_PROGRAM), program));
        QTemporaryDir elsewhere;

        QProcess child;
        child.setProcessEnvironment(childEnvironment(m_scratch.path()));
        child.setWorkingDirectory(elsewhere.path());
        child.start(program, QStringList());
        QVERIFY(child.waitForFinished(15000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        const QString err = QString::fromUtf8(child.readAllStandardError());
        const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(named), qPrintable(err));
        QCOMPARE(child.readAllStandardOutput(), QByteArray());
    }

private:
    QTemporaryDir m_scratch;
};

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(icons);
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childVariable))
        return runChild(qEnvironmentVariable(childVariable),
                        qEnvironmentVariable("CHATSWEEP_TEST_FOLDER"));
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
