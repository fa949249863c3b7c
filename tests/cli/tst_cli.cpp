// chatsweep-cli as a script runs it: its output parsed and held against the
// estimate of the same fixture, its exit statuses, bad input that moves
// nothing, and its clean and the window's undone by each other.

#include <ctime>
#include <filesystem>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "accountfixture.h"
#include "cleaningrun.h"
#include "cleanrecord.h"
#include "configfile.h"
#include "configjson.h"
#include "estimate.h"
#include "fixturetree.h"
#include "history.h"
#include "immovable.h"
#include "layoutfixture.h"
#include "programfiles.h"
#include "schedule.h"
#include "testsystem.h"
#include "undorun.h"

namespace {

const char *const categories[] = {"picture_cache", "files", "pictures", "videos"};

struct Ran
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The lines of standard output, each a JSON object.
QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> lines;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error {};
        const QJsonDocument json = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !json.isObject())
            return {};
        lines << json.object();
    }
    return lines;
}

QJsonObject tallyJson(const Tally &tally)
{
    return {{QStringLiteral("files"), double(tally.files)},
            {QStringLiteral("folders"), double(tally.folders)},
            {QStringLiteral("bytes"), double(tally.bytes)}};
}

QJsonObject withoutNames(QJsonObject line)
{
    line.remove(QStringLiteral("account"));
    line.remove(QStringLiteral("category"));
    return line;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void previewMatchesEstimate();
    void cleanMovesWhatPreviewShowed();
    void eachLayout_data();
    void eachLayout();
    void askedOnTerminal_data();
    void askedOnTerminal();
    void cleanUndoneByWindow();
    void windowCleanUndoneByConsole();
    void badInputMovesNothing_data();
    void badInputMovesNothing();
    void refusedAccountNamed();
    void refusals_data();
    void refusals();
    void helpAndVersion();

    void scheduleKeptBySystemd_data();
    void scheduleKeptBySystemd();
    void scheduleUnavailable();
    void scheduleWithUserManager();
    void taskAndTimerText_data();
    void taskAndTimerText();
    void scheduledRunWhileClientRuns();

    void historyAppended();
    void historyTornLineSkipped();
    void historyBounded();

private:
    Ran run(const QStringList &arguments, const QByteArray &input = {});
    void writeSettings(const QByteArray &content);
    QString configPath() const { return m_program + QStringLiteral("/config.json"); }

    // A systemctl of our own first in PATH, which logs its arguments and
    // answers `show-environment` with `managerStatus`.
    void fakeSystemctl(int managerStatus);
    QString systemctlLog() const;

    std::unique_ptr<QTemporaryDir> m_root;
    QByteArray m_path;
    QString m_program;
    std::string m_account;
};

void TestCli::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    const QString root = m_root->path();
    m_path = qgetenv("PATH");
    // Everything the program could reach of a home: a private one.
    TestSystem::setTrashHome(root + QStringLiteral("/home"), root + QStringLiteral("/home/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/home/config")));
    qputenv("WINEPREFIX", QFile::encodeName(root + QStringLiteral("/wine")));
    m_program = root + QStringLiteral("/program");
    QVERIFY(QDir().mkpath(m_program));
    QVERIFY(QFile::copy(QStringLiteral(CLI_PROGRAM), m_program + QStringLiteral("/chatsweep-cli")));
    QVERIFY(QFile::setPermissions(m_program + QStringLiteral("/chatsweep-cli"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/data")));
    m_account = root.toStdString() + "/data/wxid_a";
    const std::string built = AccountFixture::build(m_account);
    QVERIFY2(built.empty(), built.c_str());
    ConfigFile::write(configPath(), AccountFixture::settings(m_account));
}

void TestCli::cleanup()
{
    qputenv("PATH", m_path);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    std::error_code ignored;
    std::filesystem::remove_all(m_root->path().toStdString(), ignored);
    m_root.reset();
}

Ran TestCli::run(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setWorkingDirectory(m_root->path());
    process.start(m_program + QStringLiteral("/chatsweep-cli"), arguments);
    Ran ran;
    if (!process.waitForStarted())
        return ran;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return ran;
    ran.status = process.exitCode();
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

void TestCli::writeSettings(const QByteArray &content)
{
    QVERIFY(TestSystem::writeFile(QFile::encodeName(configPath()), content));
}

void TestCli::previewMatchesEstimate()
{
    const std::map<std::string, std::string> before = AccountFixture::contents(m_account);
    const Ran ran = run({QStringLiteral("preview"), QStringLiteral("--json")});
    QCOMPARE(ran.status, 0);
    const QList<QJsonObject> lines = jsonLines(ran.out);
    QCOMPARE(lines.size(), 5);

    const Estimate::ByCategory expected
        = Estimate::ofAccount(QString::fromStdString(m_account), 365, {true, true, true, true});
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(lines[c][QStringLiteral("account")].toString(), QStringLiteral("wxid_a"));
        QCOMPARE(lines[c][QStringLiteral("category")].toString(), QLatin1String(categories[c]));
        QCOMPARE(withoutNames(lines[c]), tallyJson(expected[std::size_t(c)]));
    }
    const Tally total = Estimate::ofRun(AccountFixture::settings(m_account));
    // Every category of the fixture has something to go.
    QVERIFY(total.files > 0 && total.folders > 0);
    QCOMPARE(lines[4][QStringLiteral("total")].toObject(), tallyJson(total));

    // The text form gives the same total, and a preview moves nothing.
    const Ran text = run({QStringLiteral("preview")});
    QCOMPARE(text.status, 0);
    QVERIFY2(text.out.contains(Estimate::sizeText(total.bytes).toUtf8()), text.out.constData());
    QCOMPARE(AccountFixture::contents(m_account), before);
}

void TestCli::cleanMovesWhatPreviewShowed()
{
    const QList<QJsonObject> preview
        = jsonLines(run({QStringLiteral("preview"), QStringLiteral("--json")}).out);
    QCOMPARE(preview.size(), 5);
    const Ran ran
        = run({QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--json")});
    QCOMPARE(ran.status, 0);
    QVERIFY2(ran.err.isEmpty(), ran.err.constData());
    const QList<QJsonObject> moved = jsonLines(ran.out);
    QCOMPARE(moved.size(), 5);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(moved[c], preview[c]);
    QCOMPARE(moved[4][QStringLiteral("total")], preview[4][QStringLiteral("total")]);
    QCOMPARE(moved[4][QStringLiteral("refused")].toInt(-1), 0);
    // Nothing expired is left, and what is young stays.
    QCOMPARE(Estimate::ofRun(AccountFixture::settings(m_account)).files, 0);
    QVERIFY(FixtureTree::exists(m_account + "/Files/recent.txt"));
    QVERIFY(FixtureTree::exists(m_account + "/FileStorage/Video/2099-12/later.mp4"));

    // A second clean finds nothing to do.
    const Ran again = run({QStringLiteral("clean"), QStringLiteral("--yes")});
    QCOMPARE(again.status, 0);
}

// The categories of what moved follow each layout's own places, and so does
// what is left.
void TestCli::eachLayout_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("3.9") << int(LayoutFixture::Layout::Classic39);
    QTest::newRow("4.x") << int(LayoutFixture::Layout::Current);
}

void TestCli::eachLayout()
{
    QFETCH(int, layout);
    const auto kind = LayoutFixture::Layout(layout);
    const qint64 now = std::time(nullptr);
    const std::vector<LayoutFixture::Entry> entries = LayoutFixture::entries(kind, now);
    const QByteArray account
        = QFile::encodeName(m_root->path()) + "/data/" + LayoutFixture::accountName(kind);
    const QByteArray built = LayoutFixture::build(account, entries, now);
    QVERIFY2(built.isEmpty(), built.constData());
    writeSettings(ConfigJson::document({QFile::decodeName(account)},
                                       {ConfigJson::record("acct", "365", "true", "cfpv")}));
    const LayoutFixture::Manifest before = LayoutFixture::manifest(account);

    const QList<QJsonObject> preview
        = jsonLines(run({QStringLiteral("preview"), QStringLiteral("--json")}).out);
    QCOMPARE(preview.size(), 5);
    const Estimate::ByCategory expected
        = Estimate::ofAccount(QFile::decodeName(account), 365, {true, true, true, true});
    for (int c = 0; c < 4; ++c)
        QCOMPARE(withoutNames(preview[c]), tallyJson(expected[std::size_t(c)]));

    const Ran ran
        = run({QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--json")});
    QCOMPARE(ran.status, 0);
    const QList<QJsonObject> moved = jsonLines(ran.out);
    QCOMPARE(moved.size(), 5);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(moved[c], preview[c]);
    const QByteArrayList gone = LayoutFixture::items(entries, LayoutFixture::Fate::File, "cfpv")
        + LayoutFixture::items(entries, LayoutFixture::Fate::Folder, "cfpv");
    QVERIFY(!gone.isEmpty());
    const QByteArray difference = LayoutFixture::difference(LayoutFixture::manifest(account),
                                                            LayoutFixture::without(before, gone));
    QVERIFY2(difference.isEmpty(), difference.constData());
}

void TestCli::askedOnTerminal_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("moves");
    QTest::newRow("yes") << QByteArray("y\n") << true;
    QTest::newRow("no") << QByteArray("n\n") << false;
    QTest::newRow("end of input") << QByteArray() << false;
}

void TestCli::askedOnTerminal()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, moves);
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("script (util-linux), which gives the program a terminal, is not installed");
    const std::map<std::string, std::string> before = AccountFixture::contents(m_account);
    // script runs the program on a terminal of its own, fed from our input.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("script"),
                  {QStringLiteral("-qec"), m_program + QStringLiteral("/chatsweep-cli clean"),
                   QStringLiteral("/dev/null")});
    QVERIFY(process.waitForStarted());
    // The question first, then the answer.
    QByteArray shown;
    for (int i = 0; i < 600 && !shown.contains("to the trash? [y/N]"); ++i) {
        process.waitForReadyRead(100);
        shown += process.readAll();
    }
    QVERIFY2(shown.contains("to the trash? [y/N]"), shown.constData());
    QVERIFY2(shown.contains("total: "), shown.constData());
    process.write(answer.isEmpty() ? QByteArray("\x04") : answer);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(AccountFixture::contents(m_account) != before, moves);
}

void TestCli::cleanUndoneByWindow()
{
    const std::map<std::string, std::string> before = AccountFixture::contents(m_account);
    const Ran ran
        = run({QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--quiet")});
    QCOMPARE(ran.status, 0);
    QVERIFY2(ran.out.isEmpty(), ran.out.constData());
    QVERIFY(AccountFixture::contents(m_account) != before);

    // The window's undo, from the record beside its config.json.
    UndoRun undo(ProgramFiles::of(m_program).cleanRecord());
    undo.load();
    QVERIFY(undo.total() > 0);
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.placeTaken + summary.notInTrash + summary.failed, 0);
    QCOMPARE(AccountFixture::contents(m_account), before);
}

void TestCli::windowCleanUndoneByConsole()
{
    const std::map<std::string, std::string> before = AccountFixture::contents(m_account);
    {
        // The window's clean press: its run with the record where it keeps it.
        CleaningRun clean;
        clean.plan(ConfigFile::read(ProgramFiles::of(m_program).configFile()));
        CleanRecord::Writer record(ProgramFiles::of(m_program).cleanRecord());
        clean.setRecord(&record);
        clean.run();
        record.finish();
        QCOMPARE(clean.moved(), clean.totalFiles() + clean.totalDirs());
    }
    QVERIFY(AccountFixture::contents(m_account) != before);

    const Ran ran = run({QStringLiteral("undo")});
    QCOMPARE(ran.status, 0);
    QVERIFY2(ran.out.startsWith("put back "), ran.out.constData());
    QCOMPARE(AccountFixture::contents(m_account), before);
    // Nothing is left to undo.
    const Ran again = run({QStringLiteral("undo")});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.err.contains("no clean to undo"), again.err.constData());
}

void TestCli::badInputMovesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings"); // config.json, or the fixture's when empty
    QTest::addColumn<QByteArray>("message");

    const QStringList clean = {QStringLiteral("clean"), QStringLiteral("--yes")};
    QTest::newRow("unknown option")
        << (QStringList(clean) << QStringLiteral("--force")) << QByteArray() << QByteArray("force");
    QTest::newRow("unknown command")
        << QStringList {QStringLiteral("sweep")} << QByteArray() << QByteArray("sweep");
    QTest::newRow("no command") << QStringList() << QByteArray() << QByteArray("no command");
    QTest::newRow("two commands") << QStringList {QStringLiteral("clean"), QStringLiteral("undo")}
                                  << QByteArray() << QByteArray("undo");
    QTest::newRow("no terminal, no --yes")
        << QStringList {QStringLiteral("clean")} << QByteArray() << QByteArray("--yes");
    QTest::newRow("--yes for preview")
        << QStringList {QStringLiteral("preview"), QStringLiteral("--yes")} << QByteArray()
        << QByteArray("--yes");
    QTest::newRow("unknown account")
        << (QStringList(clean) << QStringLiteral("--account") << QStringLiteral("wxid_b"))
        << QByteArray() << QByteArray("wxid_b");
    QTest::newRow("missing file") << (QStringList(clean) << QStringLiteral("--config")
                                                         << QStringLiteral("nowhere.json"))
                                  << QByteArray() << QByteArray("nowhere.json");
    // The parser's message names the line.
    QTest::newRow("malformed file")
        << clean << QByteArray("{\"data_dir\": [\n\"x\",\n}") << QByteArray("line 3");
    QTest::newRow("missing member")
        << clean
        << QByteArray(R"({"data_dir": ["/x"], "users": [{"wechat_id": "a", "is_clean": true}]})")
        << QByteArray("clean_days");
    QTest::newRow("age no whole number")
        << clean
        << ConfigJson::document({QStringLiteral("/x")},
                                {ConfigJson::record("a", R"("1.5")", "true", "cfpv")})
        << QByteArray("clean_days");
}

void TestCli::badInputMovesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, message);
    if (!settings.isEmpty()) {
        // The fixture's account is enabled after a broken one: a run that
        // went on past the fault would move it.
        writeSettings(settings);
    }
    const std::map<std::string, std::string> before = FixtureTree::snapshot(m_account);
    const Ran ran = run(arguments);
    QCOMPARE(ran.status, 2);
    QVERIFY2(ran.err.contains(message), ran.err.constData());
    QVERIFY2(ran.out.isEmpty(), ran.out.constData());
    QCOMPARE(FixtureTree::snapshot(m_account), before);
    QVERIFY(!QFile::exists(ProgramFiles::of(m_program).cleanRecord()));
}

// An account whose folder is the home folder is named and left alone; the
// other account is cleaned.
void TestCli::refusedAccountNamed()
{
    const QString home = m_root->path() + QStringLiteral("/home");
    QVERIFY(TestSystem::makeFileModifiedAt(
        QFile::encodeName(home + QStringLiteral("/Files/thesis.odt")),
        std::time(nullptr) - 900 * 86400));
    Document settings = AccountFixture::settings(m_account);
    Document second = settings["users"][0];
    second["wechat_id"] = "wxid_home";
    settings["users"].push_back(second);
    settings["data_dir"].push_back(home.toStdString());
    ConfigFile::write(configPath(), settings);

    const Ran ran = run({QStringLiteral("clean"), QStringLiteral("--yes")});
    QCOMPARE(ran.status, 0);
    QVERIFY2(ran.err.contains("not cleaned: account 1 (wxid_home): its \"data_dir\" entry \""
                              + QFile::encodeName(home) + "\" is the home folder"),
             ran.err.constData());
    QVERIFY(QFileInfo::exists(home + QStringLiteral("/Files/thesis.odt")));
    QVERIFY(!FixtureTree::exists(m_account + "/Video/old.mp4"));
}

void TestCli::refusals_data()
{
    QTest::addColumn<bool>("withFixture"); // the fixture's account enabled before the refused one
    QTest::addColumn<bool>("noTrash"); // the home trash cannot be made
    QTest::addColumn<int>("status");

    QTest::newRow("one of two accounts refused") << true << false << 1;
    QTest::newRow("the only account refused") << false << false << 3;
    QTest::newRow("no trash") << true << true << 3;
}

void TestCli::refusals()
{
    QFETCH(bool, withFixture);
    QFETCH(bool, noTrash);
    QFETCH(int, status);

    // A second account with one old file that cannot move.
    const std::string other = m_root->path().toStdString() + "/data/wxid_b";
    QVERIFY(FixtureTree::makeFolder(other).empty());
    QVERIFY(FixtureTree::makeFolder(other + "/Video").empty());
    const QString stuck = QString::fromStdString(other + "/Video/stuck.mp4");
    QVERIFY(TestSystem::makeFileModifiedAt(QFile::encodeName(stuck), 0, "stuck"));
    std::unique_ptr<Immovable> immovable;
    if (!noTrash) {
        immovable = std::make_unique<Immovable>(stuck);
        if (!immovable->isSet())
            QSKIP("chattr +i is not available here, which keeps a file from moving");
    } else {
        // A file where the trash's folder would go.
        QVERIFY(TestSystem::writeFile(qgetenv("XDG_DATA_HOME"), "no folder"));
    }
    writeSettings(ConfigJson::document(
        {QString::fromStdString(m_account), QString::fromStdString(other)},
        {ConfigJson::record("wxid_a", "365", withFixture ? "true" : "false", "cfpv"),
         ConfigJson::record("wxid_b", "365", "true", "v")}));

    const std::map<std::string, std::string> otherBefore = FixtureTree::snapshot(other);
    const std::map<std::string, std::string> before = AccountFixture::contents(m_account);
    const Ran ran
        = run({QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--json")});
    QCOMPARE(ran.status, status);
    QCOMPARE(FixtureTree::snapshot(other), otherBefore);
    const QList<QJsonObject> lines = jsonLines(ran.out);
    QVERIFY2(!lines.isEmpty(), ran.out.constData());
    const QJsonObject total = lines.back();
    if (status == 1) {
        // wxid_a went whole, wxid_b's one file was refused by name.
        QVERIFY(AccountFixture::contents(m_account) != before);
        QVERIFY2(ran.err.contains("refused in wxid_b") && ran.err.contains("stuck.mp4"),
                 ran.err.constData());
        QCOMPARE(total[QStringLiteral("refused")].toInt(), 1);
        QCOMPARE(total[QStringLiteral("left_in_place")].toInt(), 1);
        // The history keeps the refusal with its reason.
        const std::vector<History::Entry> history
            = History::read(ProgramFiles::of(m_program).history());
        QCOMPARE(history.size(), std::size_t(1));
        QCOMPARE(history.back().refused.size(), std::size_t(1));
        QVERIFY(history.back().refused.front().reason.find("stuck.mp4") != std::string::npos);
    } else {
        QCOMPARE(AccountFixture::contents(m_account), before);
        QCOMPARE(total[QStringLiteral("total")].toObject(), tallyJson(Tally()));
        QVERIFY2(ran.err.contains("refused in"), ran.err.constData());
    }
}

void TestCli::helpAndVersion()
{
    const Ran help = run({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    for (const char *word : {"preview", "clean", "undo", "history", "--json", "--yes", "--config",
                             "Exit status", "3  nothing could be moved"})
        QVERIFY2(help.out.contains(word), word);
    const Ran version = run({QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    QVERIFY2(version.out.contains("GPL-3.0-or-later"), version.out.constData());
}

void TestCli::fakeSystemctl(int managerStatus)
{
    const QString bin = m_root->path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    const QByteArray script = "#!/bin/sh\n"
                              "echo \"$*\" >> '"
        + QFile::encodeName(systemctlLog())
        + "'\n"
          "case \"$*\" in *show-environment*) exit "
        + QByteArray::number(managerStatus) + ";; esac\nexit 0\n";
    QVERIFY(TestSystem::writeFile(QFile::encodeName(bin + QStringLiteral("/systemctl")), script));
    QVERIFY(QFile::setPermissions(bin + QStringLiteral("/systemctl"),
                                  QFile::ReadOwner | QFile::ExeOwner));
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
}

QString TestCli::systemctlLog() const
{
    return m_root->path() + QStringLiteral("/systemctl.log");
}

void TestCli::scheduleKeptBySystemd_data()
{
    QTest::addColumn<QString>("frequency");
    QTest::newRow("daily") << QStringLiteral("daily");
    QTest::newRow("weekly") << QStringLiteral("weekly");
    QTest::newRow("monthly") << QStringLiteral("monthly");
}

void TestCli::scheduleKeptBySystemd()
{
    QFETCH(QString, frequency);
    fakeSystemctl(0);
    const QByteArray settings = FixtureTree::readFile(configPath().toStdString()).c_str();
    const QString units = m_root->path() + QStringLiteral("/home/config/systemd/user/");

    const Ran set = run({QStringLiteral("schedule"), frequency});
    QCOMPARE(set.status, 0);
    QCOMPARE(set.out, frequency.toUtf8() + '\n');
    const QByteArray timer
        = FixtureTree::readFile((units + QStringLiteral("chatsweep-clean.timer")).toStdString())
              .c_str();
    QVERIFY2(timer.contains("\nOnCalendar=" + frequency.toUtf8() + '\n'), timer.constData());
    QVERIFY2(timer.contains("\nPersistent=true\n"), timer.constData());
    QVERIFY2(timer.contains("\nWantedBy=timers.target\n"), timer.constData());
    const QByteArray service
        = FixtureTree::readFile((units + QStringLiteral("chatsweep-clean.service")).toStdString())
              .c_str();
    QVERIFY2(service.contains("\nExecStart=\"" + QFile::encodeName(m_program)
                              + "/chatsweep-cli\" clean --yes --quiet --started-by schedule\n"),
             service.constData());
    QVERIFY2(service.contains("\nType=oneshot\n"), service.constData());
    const QByteArray log = FixtureTree::readFile(systemctlLog().toStdString()).c_str();
    QVERIFY2(log.contains("--user daemon-reload\n")
                 && log.contains("--user enable chatsweep-clean.timer\n"),
             log.constData());

    // Read back from the unit, which is the only record of it.
    const Ran shown = run({QStringLiteral("schedule")});
    QCOMPARE(shown.status, 0);
    QCOMPARE(shown.out, frequency.toUtf8() + '\n');

    const Ran off = run({QStringLiteral("schedule"), QStringLiteral("off")});
    QCOMPARE(off.status, 0);
    QCOMPARE(off.out, QByteArray("off\n"));
    QVERIFY(!QFile::exists(units + QStringLiteral("chatsweep-clean.timer")));
    QVERIFY(!QFile::exists(units + QStringLiteral("chatsweep-clean.service")));
    QVERIFY(FixtureTree::readFile(systemctlLog().toStdString())
                .find("--user disable --now chatsweep-clean.timer\n")
            != std::string::npos);
    // Nothing of it went into the settings.
    QCOMPARE(QByteArray(FixtureTree::readFile(configPath().toStdString()).c_str()), settings);

    const Ran bad = run({QStringLiteral("schedule"), QStringLiteral("hourly")});
    QCOMPARE(bad.status, 2);
    QVERIFY2(bad.err.contains("hourly"), bad.err.constData());
}

void TestCli::scheduleUnavailable()
{
    fakeSystemctl(1);
    const Ran ran = run({QStringLiteral("schedule"), QStringLiteral("daily")});
    QCOMPARE(ran.status, 3);
    QVERIFY2(ran.err.contains("no systemd user instance"), ran.err.constData());
    QVERIFY(!QFile::exists(m_root->path() + QStringLiteral("/home/config/systemd")));
}

void TestCli::scheduleWithUserManager()
{
    // A user manager of the test's own, over the private config home, which
    // systemctl reaches through the runtime folder's private socket.
    const QString runtime = m_root->path() + QStringLiteral("/run");
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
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
        qunsetenv("XDG_RUNTIME_DIR");
        const QString why = ended ? QStringLiteral("systemd --user ended with status %1: \"%2\"")
                                        .arg(manager.exitCode())
                                        .arg(QString::fromLocal8Bit(manager.readAll()).trimmed())
                                  : QStringLiteral("systemd --user made no socket in 3 s");
        QSKIP(
            qPrintable(QStringLiteral("no systemd user manager can be started here (%1); the unit "
                                      "files are checked with a stand-in systemctl")
                           .arg(why)));
    }
    const Ran set = run({QStringLiteral("schedule"), QStringLiteral("weekly")});
    QProcess enabled;
    enabled.start(QStringLiteral("systemctl"),
                  {QStringLiteral("--user"), QStringLiteral("is-enabled"),
                   QStringLiteral("chatsweep-clean.timer")});
    enabled.waitForFinished();
    const QByteArray state = enabled.readAllStandardOutput().trimmed();
    const Ran off = run({QStringLiteral("schedule"), QStringLiteral("off")});
    manager.terminate();
    if (!manager.waitForFinished(5000)) {
        manager.kill();
        manager.waitForFinished();
    }
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(set.status, 0);
    QCOMPARE(state, QByteArray("enabled"));
    QCOMPARE(off.status, 0);
}

void TestCli::taskAndTimerText_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<QString>("trigger");
    QTest::newRow("daily") << int(Schedule::Frequency::Daily) << QStringLiteral("<ScheduleByDay>");
    QTest::newRow("weekly") << int(Schedule::Frequency::Weekly)
                            << QStringLiteral("<ScheduleByWeek>");
    QTest::newRow("monthly") << int(Schedule::Frequency::Monthly)
                             << QStringLiteral("<ScheduleByMonth>");
}

void TestCli::taskAndTimerText()
{
    QFETCH(int, frequency);
    QFETCH(QString, trigger);
    const auto wanted = Schedule::Frequency(frequency);
    const QString xml = QString::fromStdString(
        Schedule::taskXml(wanted, QStringLiteral("C:\\Program Files\\A&B\\chatsweep-cli.exe"),
                          QStringLiteral("PC\\ann")));
    QVERIFY2(xml.contains(trigger), qPrintable(xml));
    // Logged on only, with no password kept, and a missed run made up.
    QVERIFY2(xml.contains(QLatin1String("<LogonType>InteractiveToken</LogonType>")),
             qPrintable(xml));
    QVERIFY2(!xml.contains(QLatin1String("Password")), qPrintable(xml));
    QVERIFY2(xml.contains(QLatin1String("<StartWhenAvailable>true</StartWhenAvailable>")),
             qPrintable(xml));
    QVERIFY2(xml.contains(QLatin1String("<UserId>PC\\ann</UserId>")), qPrintable(xml));
    QVERIFY2(xml.contains(
                 QLatin1String("<Command>C:\\Program Files\\A&amp;B\\chatsweep-cli.exe</Command>")),
             qPrintable(xml));
    QVERIFY2(xml.contains(
                 QLatin1String("<Arguments>clean --yes --quiet --started-by schedule</Arguments>")),
             qPrintable(xml));
    QCOMPARE(Schedule::taskFrequency(xml), std::optional<Schedule::Frequency>(wanted));
    QCOMPARE(Schedule::timerFrequency(Schedule::timerUnit(wanted)),
             std::optional<Schedule::Frequency>(wanted));
    // A path with a quote and a per cent sign stays one argument.
    QVERIFY(Schedule::serviceUnit(QStringLiteral("/opt/a \"b\" 100%/chatsweep-cli"))
                .find("ExecStart=\"/opt/a \\\"b\\\" 100%%/chatsweep-cli\" clean")
            != std::string::npos);
}

void TestCli::scheduledRunWhileClientRuns()
{
    // Every program on the machine sees the stand-in client: this case runs
    // alone (cli_client_running), never beside other tests.
    if (!qEnvironmentVariableIsSet("CHATSWEEP_TEST_CLIENT_PROCESS"))
        QSKIP("run alone by the test cli_client_running");
    // A process that the system lists under the client's program name.
    const QString client = m_root->path() + QStringLiteral("/WeChat.exe");
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), client));
    QVERIFY(QFile::setPermissions(client, QFile::ReadOwner | QFile::ExeOwner));
    QProcess running;
    running.start(client, {QStringLiteral("60")});
    QVERIFY(running.waitForStarted());

    const std::map<std::string, std::string> before = FixtureTree::snapshot(m_account);
    const Ran scheduled
        = run({QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--quiet"),
               QStringLiteral("--started-by"), QStringLiteral("schedule")});
    running.kill();
    running.waitForFinished();
    QCOMPARE(scheduled.status, 0);
    QCOMPARE(FixtureTree::snapshot(m_account), before);
    const std::vector<History::Entry> history
        = History::read(ProgramFiles::of(m_program).history());
    QCOMPARE(history.size(), std::size_t(1));
    QCOMPARE(history.back().how, std::string("schedule"));
    QVERIFY(history.back().note.find("client was running") != std::string::npos);

    // The next turn, with the client gone, cleans.
    QCOMPARE(run({QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--quiet"),
                  QStringLiteral("--started-by"), QStringLiteral("schedule")})
                 .status,
             0);
    QVERIFY(FixtureTree::snapshot(m_account) != before);
    QCOMPARE(History::read(ProgramFiles::of(m_program).history()).size(), std::size_t(2));
}

void TestCli::historyAppended()
{
    QCOMPARE(
        run({QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--quiet")}).status,
        0);
    // A second clean with nothing to do is no clean and leaves no entry.
    QCOMPARE(run({QStringLiteral("clean"), QStringLiteral("--yes")}).status, 0);
    QCOMPARE(run({QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--started-by"),
                  QStringLiteral("schedule")})
                 .status,
             0);
    const Ran ran = run({QStringLiteral("history"), QStringLiteral("--json")});
    QCOMPARE(ran.status, 0);
    const QList<QJsonObject> lines = jsonLines(ran.out);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0][QStringLiteral("how")].toString(), QStringLiteral("console"));
    const std::vector<History::Entry> entries
        = History::read(ProgramFiles::of(m_program).history());
    QCOMPARE(entries.size(), std::size_t(1));
    const Tally moved = CleanLedger::total(entries.front().moved);
    QVERIFY(moved.files > 0 && moved.bytes > 0);
}

void TestCli::historyTornLineSkipped()
{
    const QString path = m_root->path() + QStringLiteral("/history.jsonl");
    History::Entry first {"2026-01-01T00:00:00Z", "window", {{"wxid_a", {}}}, {}, {}};
    first.moved.front().categories[Estimate::Videos] = {1, 0, 40000};
    History::append(path, first);
    // A power cut in the middle of the next append.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        const std::string line = History::lineFor(first);
        QVERIFY(file.write(line.data(), qint64(line.size() / 2)) > 0);
    }
    QCOMPARE(History::read(path).size(), std::size_t(1));
    const History::Entry second {"2026-01-02T00:00:00Z",
                                 "console",
                                 {},
                                 {{"wxid_a", "why", 2, "/d/wxid_a/File/a.doc", RefusalKind::InUse}},
                                 {}};
    History::append(path, second);
    const std::vector<History::Entry> entries = History::read(path);
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries[0].moved.front().categories[Estimate::Videos].bytes, quint64(40000));
    QCOMPARE(entries[1].how, std::string("console"));
    QCOMPARE(entries[1].refused.front().reason, std::string("why"));
    QCOMPARE(entries[1].refused.front().item, std::string("/d/wxid_a/File/a.doc"));
    QVERIFY(entries[1].refused.front().kind == RefusalKind::InUse);
    // An entry of a version that kept neither the item nor the kind.
    const History::Entry older
        = History::fromLine(R"({"when":"2025-01-01T00:00:00Z","how":"window","accounts":[],)"
                            R"("refused":[{"account":"a","reason":"why","left_in_place":1}]})");
    QCOMPARE(older.refused.front().item, std::string());
    QVERIFY(older.refused.front().kind == RefusalKind::Other);
}

void TestCli::historyBounded()
{
    const QString path = m_root->path() + QStringLiteral("/history.jsonl");
    const qint64 bound = 4096;
    for (int i = 0; i < 200; ++i) {
        const History::Entry entry {"2026-01-01T00:00:00Z",
                                    "console",
                                    {},
                                    {{"a", std::to_string(i), 0, {}, RefusalKind::Other}},
                                    {}};
        History::append(path, entry, bound);
        QVERIFY(QFileInfo(path).size() <= bound);
    }
    const std::vector<History::Entry> entries = History::read(path);
    QVERIFY(entries.size() > 10);
    // The newest kept, in order, the oldest dropped.
    QCOMPARE(entries.back().refused.front().reason, std::string("199"));
    for (std::size_t i = 1; i < entries.size(); ++i) {
        QCOMPARE(std::stoi(entries[i].refused.front().reason),
                 std::stoi(entries[i - 1].refused.front().reason) + 1);
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
