#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "configjson.h"
#include "configwindow.h"
#include "mainwindow.h"
#include "schedule.h"
#include "testsystem.h"

namespace {

const QString readyText = QStringLiteral("已经准备好，可以开始了！");

QList<ConfigWindow *> settingsWindows()
{
    QList<ConfigWindow *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<ConfigWindow *>(widget); window && window->isVisible())
            found << window;
    }
    return found;
}

} // namespace

// What a press on the main window's settings label does, and what the main
// window hears back.
class TestSettingsPress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void readyMessageAtMostOnce();
    void nothingNewWhenConfigExistedAtStart();
    void closedWindowIsReleased();
    void missingSettingsForm();

private:
    void pressSettings(MainWindow &main)
    {
        QTest::mouseClick(main.findChild<QLabel *>(QStringLiteral("lab_config")), Qt::LeftButton);
    }
    QLabel *info(QWidget *window) const
    {
        return window->findChild<QLabel *>(QStringLiteral("lab_info"));
    }
    // Saves and closes a settings window through its close button.
    void save(ConfigWindow *window)
    {
        QPointer<ConfigWindow> guard(window);
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btn_close")),
                          Qt::LeftButton);
        QTRY_VERIFY(guard.isNull()); // closed at the end of its fade, and released
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TestSystem::NewFolder> m_user;
    QString m_work;
};

void TestSettingsPress::initTestCase()
{
    Q_INIT_RESOURCE(icons);
    // The settings windows opened here must reach no scheduler of the machine.
    ConfigWindow::setSchedulerSource([]() -> std::unique_ptr<Schedule::Scheduler> {
        throw Schedule::Unavailable {QStringLiteral("not in this test")};
    });
}

void TestSettingsPress::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    const QString root = m_root->path();
    m_work = root + QStringLiteral("/program");
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/ui")));
    for (const char *form : {"/main.ui", "/config.ui"})
        QVERIFY(QFile::copy(QStringLiteral(CHATSWEEP_FORMS_DIR) + QLatin1String(form),
                            m_work + QStringLiteral("/ui") + QLatin1String(form)));
    TestSystem::setTrashHome(root + QStringLiteral("/home"),
                             root + QStringLiteral("/home/.local/share"));
    qputenv("WINEPREFIX", (root + QStringLiteral("/wine")).toUtf8());
    // Discovery asks XDG where the native client's Documents is.
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/home/.config")).toUtf8());
    qputenv("LOGNAME", "user1");
    const QString user
        = TestSystem::usersFolder(root + QStringLiteral("/wine")) + QStringLiteral("/user1");
    m_user = std::make_unique<TestSystem::NewFolder>(user);
    const QString data = user + QStringLiteral("/Documents/WeChat Files");
    QVERIFY(QDir().mkpath(data + QStringLiteral("/Applet")));
    QVERIFY(QDir().mkpath(data + QStringLiteral("/acct1")));
}

void TestSettingsPress::cleanup()
{
    for (ConfigWindow *window : settingsWindows())
        delete window;
    m_user.reset();
    m_root.reset();
}

void TestSettingsPress::readyMessageAtMostOnce()
{
    MainWindow main(m_work);
    QVERIFY(info(&main)->text() != readyText);

    pressSettings(main);
    QCOMPARE(settingsWindows().size(), 1);
    QVERIFY(QFile::exists(m_work + QStringLiteral("/config.json")));
    save(settingsWindows().first());
    QCOMPARE(info(&main)->text(), readyText);
    QVERIFY(info(&main)->styleSheet().contains(QStringLiteral("#b7eb8f")));

    info(&main)->setText(QStringLiteral("marker"));
    pressSettings(main);
    save(settingsWindows().first());
    QCOMPARE(info(&main)->text(), QStringLiteral("marker"));
}

void TestSettingsPress::nothingNewWhenConfigExistedAtStart()
{
    QFile file(m_work + QStringLiteral("/config.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ConfigJson::document({QStringLiteral("C:\\x\\a")},
                                    {ConfigJson::record("a", "1", "false", "cpv")}));
    file.close();

    MainWindow main(m_work);
    const QString before = info(&main)->text();
    pressSettings(main);
    save(settingsWindows().first());
    QCOMPARE(info(&main)->text(), before);
}

// A closed settings window is released; the others stay as they are.
void TestSettingsPress::closedWindowIsReleased()
{
    MainWindow main(m_work);
    pressSettings(main);
    pressSettings(main);
    const QList<ConfigWindow *> windows = settingsWindows();
    QCOMPARE(windows.size(), 2);
    save(windows.at(0));
    QCOMPARE(settingsWindows(), QList<ConfigWindow *> {windows.at(1)});
}

void TestSettingsPress::missingSettingsForm()
{
    QVERIFY(QFile::remove(m_work + QStringLiteral("/ui/config.ui")));
    MainWindow main(m_work);
    pressSettings(main);
    QVERIFY(settingsWindows().isEmpty());
    QCOMPARE(info(&main)->text(), QStringLiteral("设置窗口无法打开，请检查ui/config.ui"));
    QVERIFY(info(&main)->styleSheet().contains(QStringLiteral("#ffccc7")));
}

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestSettingsPress)
#include "tst_settingspress.moc"
