// The desktop notification after a scheduled clean: its text, and that the
// console program sends it to the notification service only after a
// scheduled clean that moved or refused something.  Runs on a private
// session bus (dbus-run-session), where the test itself is the service.

#include <filesystem>
#include <memory>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "accountfixture.h"
#include "configjson.h"
#include "estimate.h"
#include "fixturetree.h"
#include "history.h"
#include "immovable.h"
#include "notification.h"
#include "notifier.h"
#include "programfiles.h"
#include "testsystem.h"

namespace {

struct Notice
{
    QString app;
    QString summary;
    QString body;
};

// org.freedesktop.Notifications as far as a sender needs it.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<Notice> received;

public Q_SLOTS:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints,
                int timeout)
    {
        Q_UNUSED(replaces)
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        received << Notice {app, summary, body};
        return uint(received.size());
    }
};

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString servicePath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

class TestNotify : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void text_data();
    void text();
    void sentAfterScheduledClean_data();
    void sentAfterScheduledClean();
    void refusalTold();
    void noServer();

private:
    // Runs the console program, the event loop turning meanwhile so that
    // the service can answer; its exit status, or -1.
    int run(const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_program;
    std::string m_account;
    NotificationService m_service;
};

void TestNotify::initTestCase()
{
    // Never the user's session bus: dbus-run-session gives the test its own.
    QVERIFY2(qEnvironmentVariableIsSet("CHATSWEEP_TEST_PRIVATE_BUS"),
             "run by dbus-run-session, as the test notify_private_bus does");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
    QVERIFY(bus.registerObject(servicePath, &m_service, QDBusConnection::ExportAllSlots));
}

void TestNotify::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    const QString root = m_root->path();
    TestSystem::setTrashHome(root + QStringLiteral("/home"), root + QStringLiteral("/home/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/home/config")));
    m_program = root + QStringLiteral("/program");
    QVERIFY(QDir().mkpath(m_program));
    QVERIFY(QFile::copy(QStringLiteral(CLI_PROGRAM), m_program + QStringLiteral("/chatsweep-cli")));
    QVERIFY(QFile::setPermissions(m_program + QStringLiteral("/chatsweep-cli"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/data")));
    m_account = root.toStdString() + "/data/wxid_a";
    const std::string built = AccountFixture::build(m_account);
    QVERIFY2(built.empty(), built.c_str());
    ConfigFile::write(m_program + QStringLiteral("/config.json"),
                      AccountFixture::settings(m_account));
    m_service.received.clear();
    QVERIFY(QDBusConnection::sessionBus().registerService(serviceName));
}

void TestNotify::cleanup()
{
    QDBusConnection::sessionBus().unregisterService(serviceName);
    std::error_code ignored;
    std::filesystem::remove_all(m_root->path().toStdString(), ignored);
    m_root.reset();
}

int TestNotify::run(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(m_program + QStringLiteral("/chatsweep-cli"), arguments);
    if (!process.waitForStarted())
        return -1;
    process.closeWriteChannel();
    QElapsedTimer waited;
    waited.start();
    while (process.state() != QProcess::NotRunning && waited.elapsed() < 120000)
        QTest::qWait(20);
    if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

void TestNotify::text_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<qint64>("moved");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QString>("text"); // empty: no notification

    QTest::newRow("moved") << quint64(1288490189) << qint64(40) << 0
                           << QStringLiteral("已释放 1.2 GB");
    QTest::newRow("moved and refused") << quint64(5 * 1024 * 1024) << qint64(3) << 2
                                       << QStringLiteral("已释放 5.0 MB，2 项未能移动");
    QTest::newRow("only refused") << quint64(0) << qint64(0) << 1
                                  << QStringLiteral("已释放 0 B，1 项未能移动");
    QTest::newRow("nothing at all") << quint64(0) << qint64(0) << 0 << QString();
}

void TestNotify::text()
{
    QFETCH(quint64, bytes);
    QFETCH(qint64, moved);
    QFETCH(int, refused);
    QFETCH(QString, text);
    const std::optional<QString> told
        = Notification::afterScheduledClean(bytes, moved, std::size_t(refused));
    QCOMPARE(told.value_or(QString()), text);
    QCOMPARE(told.has_value(), !text.isEmpty());
}

void TestNotify::sentAfterScheduledClean_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("twice"); // the second run, with nothing left, is the one looked at
    QTest::addColumn<bool>("told");

    const QStringList scheduled {QStringLiteral("clean"), QStringLiteral("--yes"),
                                 QStringLiteral("--quiet"), QStringLiteral("--started-by"),
                                 QStringLiteral("schedule")};
    QTest::newRow("scheduled, moved") << scheduled << false << true;
    QTest::newRow("scheduled, nothing to do") << scheduled << true << false;
    QTest::newRow("from the console")
        << QStringList {QStringLiteral("clean"), QStringLiteral("--yes")} << false << false;
    QTest::newRow("preview") << QStringList {QStringLiteral("preview")} << false << false;
}

void TestNotify::sentAfterScheduledClean()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, twice);
    QFETCH(bool, told);
    if (twice) {
        QCOMPARE(run(arguments), 0);
        m_service.received.clear();
    }
    QCOMPARE(run(arguments), 0);
    QCOMPARE(m_service.received.size(), told ? 1 : 0);
    if (!told)
        return;
    // What moved, as the history has it.
    const std::vector<History::Entry> history
        = History::read(ProgramFiles::of(m_program).history());
    QCOMPARE(history.size(), std::size_t(1));
    const Tally moved = CleanLedger::total(history.back().moved);
    QVERIFY(moved.bytes > 0);
    const Notice &notice = m_service.received.front();
    QCOMPARE(notice.app, QStringLiteral("chatsweep"));
    QCOMPARE(notice.summary, Notification::summary());
    QCOMPARE(notice.body, QStringLiteral("已释放 %1").arg(Estimate::sizeText(moved.bytes)));
}

// An item that cannot move is counted in the one notification.
void TestNotify::refusalTold()
{
    const std::string other = m_root->path().toStdString() + "/data/wxid_b";
    QVERIFY(FixtureTree::makeFolder(other).empty());
    QVERIFY(FixtureTree::makeFolder(other + "/Video").empty());
    const QString stuck = QString::fromStdString(other + "/Video/stuck.mp4");
    QVERIFY(TestSystem::makeFileModifiedAt(QFile::encodeName(stuck), 0, "stuck"));
    Immovable immovable(stuck);
    if (!immovable.isSet())
        QSKIP("chattr +i is not available here, which keeps a file from moving");
    QVERIFY(TestSystem::writeFile(
        QFile::encodeName(m_program + QStringLiteral("/config.json")),
        ConfigJson::document({QString::fromStdString(m_account), QString::fromStdString(other)},
                             {ConfigJson::record("wxid_a", "365", "true", "cfpv"),
                              ConfigJson::record("wxid_b", "365", "true", "v")})));
    QCOMPARE(run({QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--quiet"),
                  QStringLiteral("--started-by"), QStringLiteral("schedule")}),
             1);
    QCOMPARE(m_service.received.size(), 1);
    QVERIFY2(m_service.received.front().body.endsWith(QStringLiteral("，1 项未能移动")),
             qPrintable(m_service.received.front().body));
    QVERIFY(FixtureTree::exists(other + "/Video/stuck.mp4"));
}

// Without a notification server the clean goes on as ever, and says nothing
// of it.
void TestNotify::noServer()
{
    QVERIFY(QDBusConnection::sessionBus().unregisterService(serviceName));
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName));
    QVERIFY(!Notifier::show(QStringLiteral("a"), QStringLiteral("b")));
    const std::map<std::string, std::string> before = FixtureTree::snapshot(m_account);
    QCOMPARE(run({QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--quiet"),
                  QStringLiteral("--started-by"), QStringLiteral("schedule")}),
             0);
    QVERIFY(FixtureTree::snapshot(m_account) != before);
    QCOMPARE(m_service.received.size(), 0);
}

QTEST_GUILESS_MAIN(TestNotify)
#include "tst_notify.moc"
