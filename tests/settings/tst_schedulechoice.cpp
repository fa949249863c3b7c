// The settings window's choice of unattended cleans: read back from the
// scheduler, set, changed and removed through it on save, left alone by a
// cancel, refused without a change, and shown unavailable with its reason.

#include <memory>
#include <optional>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "configfile.h"
#include "configwindow.h"
#include "error.h"
#include "schedule.h"
#include "testsystem.h"

using Schedule::Frequency;

Q_DECLARE_METATYPE(Frequency)

namespace {

const QString warningBorder = QStringLiteral("#ffccc7");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray oneAccount
    = R"({"data_dir": ["C:\\d\\alice"], "users": [)"
      R"({"wechat_id": "alice", "clean_days": "30", "is_clean": true, "clean_pic_cache": true, )"
      R"("clean_file": false, "clean_pic": true, "clean_video": true, "is_timer": false, )"
      R"("timer": "12h"}]})";

// What the fake scheduler holds and was asked; shared with the test, as
// the window owns the scheduler.
struct Held
{
    Frequency frequency = Frequency::Off;
    std::vector<std::pair<Frequency, QString>> sets;
    QString refusal; // set() throws this when not empty
    QString unreadable; // current() throws this when not empty
};

class FakeScheduler : public Schedule::Scheduler
{
public:
    explicit FakeScheduler(Held &held)
        : m_held(held)
    { }
    Frequency current() override
    {
        if (!m_held.unreadable.isEmpty())
            throw Error(m_held.unreadable);
        return m_held.frequency;
    }
    void set(Frequency frequency, const QString &program) override
    {
        m_held.sets.emplace_back(frequency, program);
        if (!m_held.refusal.isEmpty())
            throw Error(m_held.refusal);
        m_held.frequency = frequency;
    }

private:
    Held &m_held;
};

int indexOf(Frequency frequency)
{
    switch (frequency) {
    case Frequency::Off:
        return 0;
    case Frequency::Daily:
        return 1;
    case Frequency::Weekly:
        return 2;
    case Frequency::Monthly:
        return 3;
    }
    return -1;
}

} // namespace

class TestScheduleChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Q_INIT_RESOURCE(icons); }
    void init();
    void cleanup();

    void readBack_data();
    void readBack();
    void savedThroughScheduler_data();
    void savedThroughScheduler();
    void setWithoutSettings();
    void cancelKeepsEntry_data();
    void cancelKeepsEntry();
    void refusalChangesNothing();
    void unavailable_data();
    void unavailable();
    void formWithoutChoice();
    void withUserManager();

private:
    std::unique_ptr<ConfigWindow> open();
    QString configPath() const { return m_work + QStringLiteral("/config.json"); }
    QComboBox *choice(ConfigWindow *w) const
    {
        return w->findChild<QComboBox *>(QStringLiteral("combo_schedule"));
    }
    QLabel *info(ConfigWindow *w) const
    {
        return w->findChild<QLabel *>(QStringLiteral("lab_info"));
    }
    void clickSave(ConfigWindow *w)
    {
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btn_close")), Qt::LeftButton);
    }
    // The console program installed beside the window's.
    QString consoleProgram() const
    {
#ifdef Q_OS_WIN
        return m_work + QStringLiteral("/chatsweep-cli.exe");
#else
        return m_work + QStringLiteral("/chatsweep-cli");
#endif
    }

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_work;
    Held m_held;
    int m_sources = 0;
    // Thrown by the source instead of handing out a scheduler.
    std::optional<QString> m_unavailable;
};

void TestScheduleChoice::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    const QString root = m_root->path();
    m_work = root + QStringLiteral("/program");
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/ui")));
    QVERIFY(QFile::copy(QStringLiteral(CHATSWEEP_FORMS_DIR "/config.ui"),
                        m_work + QStringLiteral("/ui/config.ui")));
    TestSystem::setTrashHome(root + QStringLiteral("/home"),
                             root + QStringLiteral("/home/.local/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/home/.config")));
    qputenv("WINEPREFIX", QFile::encodeName(root + QStringLiteral("/wine")));
    m_held = Held();
    m_sources = 0;
    m_unavailable.reset();
    ConfigWindow::setSchedulerSource([this]() -> std::unique_ptr<Schedule::Scheduler> {
        ++m_sources;
        if (m_unavailable)
            throw Schedule::Unavailable {*m_unavailable};
        return std::make_unique<FakeScheduler>(m_held);
    });
}

void TestScheduleChoice::cleanup()
{
    ConfigWindow::setSchedulerSource({});
    ConfigWindow::setDiscardQuestion({});
    m_root.reset();
}

std::unique_ptr<ConfigWindow> TestScheduleChoice::open()
{
    return std::make_unique<ConfigWindow>(m_work);
}

void TestScheduleChoice::readBack_data()
{
    QTest::addColumn<Frequency>("held");
    QTest::addColumn<QString>("text");
    QTest::newRow("off") << Frequency::Off << QStringLiteral("关闭");
    QTest::newRow("daily") << Frequency::Daily << QStringLiteral("每天");
    QTest::newRow("weekly") << Frequency::Weekly << QStringLiteral("每周");
    QTest::newRow("monthly") << Frequency::Monthly << QStringLiteral("每月");
}

// The scheduler is the only record: the window shows what it holds, whatever
// config.json says of timers, and changes nothing by opening.
void TestScheduleChoice::readBack()
{
    QFETCH(Frequency, held);
    QFETCH(QString, text);
    m_held.frequency = held;
    QVERIFY(TestSystem::writeFile(QFile::encodeName(configPath()), oneAccount));
    auto window = open();
    QComboBox *combo = choice(window.get());
    QVERIFY(combo);
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->currentText(), text);
    QVERIFY(combo->isEnabled());
    QCOMPARE(combo->accessibleName(), QStringLiteral("自动清理"));
    QCOMPARE(m_sources, 1);
    QVERIFY(m_held.sets.empty());
}

void TestScheduleChoice::savedThroughScheduler_data()
{
    QTest::addColumn<Frequency>("held");
    QTest::addColumn<Frequency>("chosen");
    QTest::newRow("created") << Frequency::Off << Frequency::Daily;
    QTest::newRow("changed") << Frequency::Daily << Frequency::Monthly;
    QTest::newRow("removed") << Frequency::Weekly << Frequency::Off;
    QTest::newRow("unchanged") << Frequency::Weekly << Frequency::Weekly;
}

// On save, and only then, the scheduler is told; what config.json holds is
// the accounts' settings, is_timer and timer as they were, and nothing of
// the schedule.
void TestScheduleChoice::savedThroughScheduler()
{
    QFETCH(Frequency, held);
    QFETCH(Frequency, chosen);
    m_held.frequency = held;
    QVERIFY(TestSystem::writeFile(QFile::encodeName(configPath()), oneAccount));
    const Document before = ConfigFile::read(configPath());
    auto window = open();
    QPointer<ConfigWindow> guard(window.get());
    choice(window.get())->setCurrentIndex(indexOf(chosen));
    QVERIFY(m_held.sets.empty()); // not on change
    clickSave(window.get());
    QTRY_VERIFY(!window->isVisible());

    if (chosen == held) {
        QVERIFY(m_held.sets.empty());
    } else {
        QCOMPARE(m_held.sets.size(), std::size_t(1));
        QCOMPARE(m_held.sets.front().first, chosen);
        QCOMPARE(m_held.sets.front().second, consoleProgram());
    }
    QCOMPARE(m_held.frequency, chosen);
    QCOMPARE(ConfigFile::read(configPath()), before);

    // A window opened afterwards reads the entry back.
    auto again = open();
    QCOMPARE(choice(again.get())->currentIndex(), indexOf(chosen));
}

// Without settings there is nothing to write, but the choice is still the
// scheduler's to keep.
void TestScheduleChoice::setWithoutSettings()
{
    auto window = open();
    choice(window.get())->setCurrentIndex(indexOf(Frequency::Weekly));
    clickSave(window.get());
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(m_held.frequency, Frequency::Weekly);
    QVERIFY(!QFile::exists(configPath()));
}

void TestScheduleChoice::cancelKeepsEntry_data()
{
    QTest::addColumn<bool>("letGo");
    QTest::newRow("edits dropped") << true;
    QTest::newRow("kept editing") << false;
}

// A changed choice counts as an edit: Cancel asks first, and neither answer
// reaches the scheduler.
void TestScheduleChoice::cancelKeepsEntry()
{
    QFETCH(bool, letGo);
    m_held.frequency = Frequency::Daily;
    QVERIFY(TestSystem::writeFile(QFile::encodeName(configPath()), oneAccount));
    int questions = 0;
    ConfigWindow::setDiscardQuestion([&](QWidget *, const QString &) {
        ++questions;
        return letGo;
    });
    auto window = open();
    choice(window.get())->setCurrentIndex(indexOf(Frequency::Off));
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btn_cancel")),
                      Qt::LeftButton);
    if (letGo)
        QTRY_VERIFY(!window->isVisible());
    else
        QVERIFY(window->isVisible());
    QCOMPARE(questions, 1);
    QVERIFY(m_held.sets.empty());
    QCOMPARE(m_held.frequency, Frequency::Daily);
    QCOMPARE(readAll(configPath()), oneAccount);
}

// The scheduler says no: the status line says why, the window stays open
// with the choice on screen, and neither the entry nor config.json changes.
void TestScheduleChoice::refusalChangesNothing()
{
    m_held.frequency = Frequency::Off;
    m_held.refusal = QStringLiteral("systemctl --user enable chatsweep-clean.timer failed: denied");
    QVERIFY(TestSystem::writeFile(QFile::encodeName(configPath()), oneAccount));
    auto window = open();
    auto *enabled = window->findChild<QWidget *>(QStringLiteral("check_is_clean"));
    QVERIFY(enabled);
    QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(4, enabled->height() / 2));
    choice(window.get())->setCurrentIndex(indexOf(Frequency::Monthly));
    clickSave(window.get());
    QTest::qWait(400); // longer than a fade-out
    QVERIFY(window->isVisible());
    QCOMPARE(m_held.sets.size(), std::size_t(1));
    QCOMPARE(m_held.frequency, Frequency::Off);
    QVERIFY2(info(window.get())->text().contains(QLatin1String("denied")),
             qPrintable(info(window.get())->text()));
    QVERIFY(info(window.get())->styleSheet().contains(warningBorder));
    QCOMPARE(choice(window.get())->currentIndex(), indexOf(Frequency::Monthly));
    QCOMPARE(readAll(configPath()), oneAccount);

    // Once the scheduler takes it, the same save goes through.
    m_held.refusal.clear();
    clickSave(window.get());
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(m_held.frequency, Frequency::Monthly);
}

void TestScheduleChoice::unavailable_data()
{
    QTest::addColumn<bool>("noScheduler");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no user manager")
        << true << QStringLiteral("there is no systemd user instance to run a timer");
    QTest::newRow("entry unreadable")
        << false << QStringLiteral("chatsweep-clean.timer has no schedule of ours");
}

// Shown disabled, the reason on hover, to a screen reader and, on a press,
// in the status line; the rest of the window saves as ever.
void TestScheduleChoice::unavailable()
{
    QFETCH(bool, noScheduler);
    QFETCH(QString, reason);
    if (noScheduler)
        m_unavailable = reason;
    else
        m_held.unreadable = reason;
    QVERIFY(TestSystem::writeFile(QFile::encodeName(configPath()), oneAccount));
    auto window = open();
    QComboBox *combo = choice(window.get());
    QVERIFY(!combo->isEnabled());
    QVERIFY2(combo->toolTip().contains(reason), qPrintable(combo->toolTip()));
    QVERIFY2(combo->accessibleDescription().contains(reason),
             qPrintable(combo->accessibleDescription()));
    QVERIFY(!info(window.get())->text().contains(reason));

    QTest::mouseClick(combo, Qt::LeftButton);
    QVERIFY2(info(window.get())->text().contains(reason), qPrintable(info(window.get())->text()));
    QVERIFY(info(window.get())->styleSheet().contains(warningBorder));

    clickSave(window.get());
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(m_held.sets.empty());
    QVERIFY(QFile::exists(configPath()));
}

// A form drawn before the choice existed: the window works, and the
// scheduler is never asked.
void TestScheduleChoice::formWithoutChoice()
{
    const QString form = m_work + QStringLiteral("/ui/config.ui");
    QByteArray drawn = readAll(form);
    for (const char *name : {"lab_schedule", "combo_schedule"}) {
        const int start = drawn.indexOf("<item row=\"6\"");
        QVERIFY2(start > 0 && drawn.indexOf(name, start) > start, name);
        const int end = drawn.indexOf("</item>", start) + int(qstrlen("</item>"));
        drawn.remove(start, end - start);
    }
    QVERIFY(!drawn.contains("schedule"));
    QVERIFY(QFile::remove(form));
    QVERIFY(TestSystem::writeFile(QFile::encodeName(form), drawn));
    QVERIFY(TestSystem::writeFile(QFile::encodeName(configPath()), oneAccount));

    auto window = open();
    QVERIFY(!choice(window.get()));
    QVERIFY(window->findChild<QComboBox *>(QStringLiteral("combo_user")));
    clickSave(window.get());
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(m_sources, 0);
    QVERIFY(QFile::exists(configPath()));
}

// The platform's own scheduler against a user manager of the test's own,
// over the private config home; where none can be started, the case says
// why and skips.
void TestScheduleChoice::withUserManager()
{
#ifndef Q_OS_LINUX
    QSKIP("systemd is Linux's; the Task Scheduler's task is checked by the console's test under "
          "Wine");
#endif
    ConfigWindow::setSchedulerSource({});
    const QString runtime = m_root->path() + QStringLiteral("/run");
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray busBefore = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Nothing may reach the session's own manager through its bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(runtime) + "/no-session-bus");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtimeBefore);
        qputenv("DBUS_SESSION_BUS_ADDRESS", busBefore);
    });
    QProcess manager;
    manager.setProcessChannelMode(QProcess::MergedChannels);
    manager.start(QStringLiteral("/usr/lib/systemd/systemd"), {QStringLiteral("--user")});
    const QString socket = runtime + QStringLiteral("/systemd/private");
    for (int i = 0; i < 30 && manager.state() == QProcess::Running && !QFile::exists(socket); ++i)
        QTest::qWait(100);
    if (!QFile::exists(socket)) {
        const bool ended = manager.state() != QProcess::Running;
        manager.kill();
        manager.waitForFinished();
        const QString why = ended ? QStringLiteral("systemd --user ended with status %1: \"%2\"")
                                        .arg(manager.exitCode())
                                        .arg(QString::fromLocal8Bit(manager.readAll()).trimmed())
                                  : QStringLiteral("systemd --user made no socket in 3 s");
        QSKIP(qPrintable(QStringLiteral("no systemd user manager can be started here (%1); the "
                                        "choice is checked against a stand-in scheduler")
                             .arg(why)));
    }
    const auto stop = qScopeGuard([&] {
        manager.terminate();
        if (!manager.waitForFinished(5000)) {
            manager.kill();
            manager.waitForFinished();
        }
    });
    const QString timer = m_root->path()
        + QStringLiteral("/home/.config/systemd/user/"
                         "chatsweep-clean.timer");
    {
        auto window = open();
        QVERIFY(choice(window.get())->isEnabled());
        QCOMPARE(choice(window.get())->currentIndex(), indexOf(Frequency::Off));
        choice(window.get())->setCurrentIndex(indexOf(Frequency::Weekly));
        clickSave(window.get());
        QTRY_VERIFY(!window->isVisible());
        QVERIFY2(readAll(timer).contains("OnCalendar=weekly"), readAll(timer).constData());
    }
    {
        auto window = open();
        QCOMPARE(choice(window.get())->currentIndex(), indexOf(Frequency::Weekly));
        choice(window.get())->setCurrentIndex(indexOf(Frequency::Off));
        clickSave(window.get());
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!QFile::exists(timer));
    }
}

static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestScheduleChoice)
#include "tst_schedulechoice.moc"
