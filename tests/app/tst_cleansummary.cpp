// The summary of a clean and the list behind "详情", without a window: what is
// counted (only what was tried), which item is named and why, and how a long
// path is fitted into the status line.

#include <QFontMetrics>
#include <QtTest>

#include "cleansummary.h"
#include "testsystem.h"

Q_DECLARE_METATYPE(CleanOutcome)

namespace {

QString chinese(const char *source)
{
    return QString::fromUtf8(source);
}

// Marks what the summary asks to fit, so that a row sees the path it passed.
QString bracketed(const QString &prefix, const QString &path)
{
    return prefix + QLatin1Char('[') + path + QLatin1Char(']');
}

CleanLedger::Refusal refusal(const char *account, const char *item, RefusalKind kind,
                             std::int64_t leftInPlace = 1)
{
    return {account, std::string("cannot move ") + item + ": the platform's text", leftInPlace,
            item, kind};
}

CleanOutcome outcome(qint64 files, qint64 folders, int gone, int untried,
                     std::vector<CleanLedger::Refusal> refused = {})
{
    CleanOutcome result;
    result.moved.files = files;
    result.moved.folders = folders;
    result.gone = gone;
    result.untried = untried;
    result.refused = std::move(refused);
    return result;
}

} // namespace

class TestCleanSummary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void summary_data();
    void summary();
    void fitted_data();
    void fitted();
    void details();
};

void TestCleanSummary::summary_data()
{
    QTest::addColumn<CleanOutcome>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warning");

    const QString done = QStringLiteral("本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。");
    QTest::newRow("all moved") << outcome(3, 1, 0, 0) << done.arg(3).arg(1) << false;
    // The files and folders counted are those moved, not those planned.
    QTest::newRow("some already gone")
        << outcome(3, 0, 2, 0) << done.arg(3).arg(0) + QStringLiteral("另有2个已不存在。") << false;
    // Nothing went to the bin: nothing to check there.
    QTest::newRow("all already gone")
        << outcome(0, 0, 4, 0) << QStringLiteral("未移动任何项目：4个已不存在。") << false;
    // 127 planned, the first refused: one was tried, and 126 never were.
    QTest::newRow("first of 127 refused")
        << outcome(0, 0, 0, 126,
                   {refusal("wxid_a", "/d/wxid_a/FileStorage/Cache/2019-01",
                            RefusalKind::TrashDenied, 127)})
        << QStringLiteral("清理未完成：已移入回收站0个，1个未能移动，126个未处理。\n"
                          "没有权限（回收站）：[/d/wxid_a/FileStorage/Cache/2019-01]")
        << true;
    QTest::newRow("last item refused")
        << outcome(
               3, 1, 0, 0,
               {refusal("wxid_a", "/d/wxid_a/FileStorage/File/2020-02", RefusalKind::SourceDenied)})
        << QStringLiteral("清理未完成：已移入回收站4个，1个未能移动。\n"
                          "没有权限（原文件夹）：[/d/wxid_a/FileStorage/File/2020-02]")
        << true;
    // Two accounts stopped: both counted, the first one named.
    QTest::newRow("two accounts refused, one gone")
        << outcome(1, 0, 1, 2,
                   {refusal("wxid_a", "/d/a/Files/x.doc", RefusalKind::InUse, 2),
                    refusal("wxid_b", "/d/b/Files/y.doc", RefusalKind::Link, 2)})
        << QStringLiteral("清理未完成：已移入回收站1个，2个未能移动，2个未处理。另有1个已不存在。\n"
                          "文件正在使用：[/d/a/Files/x.doc]")
        << true;
    QTest::newRow("refused item not known")
        << outcome(0, 0, 0, 0, {refusal("wxid_a", "", RefusalKind::NoRoom)})
        << QStringLiteral("清理未完成：已移入回收站0个，1个未能移动。\n回收站已满或磁盘空间不足")
        << true;
    QTest::newRow("reason not known")
        << outcome(0, 0, 0, 0, {refusal("wxid_a", "/d/a/Files/z", RefusalKind::Other)})
        << QStringLiteral(
               "清理未完成：已移入回收站0个，1个未能移动。\n无法移入回收站：[/d/a/Files/z]")
        << true;
}

void TestCleanSummary::summary()
{
    QFETCH(CleanOutcome, outcome);
    QFETCH(QString, text);
    QFETCH(bool, warning);

    const CleanSummary::Text summary = CleanSummary::of(outcome, chinese, bracketed);
    QCOMPARE(summary.text, text);
    QCOMPARE(summary.warning, warning);
}

void TestCleanSummary::fitted_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("ownLine");

    const QString longPath = QStringLiteral(
        "/home/someone/.wine/drive_c/users/someone/Documents/WeChat Files/wxid_abcdefghijkl/"
        "FileStorage/File/2019-01/季度报告（最终版）.docx");
    QTest::newRow("fits") << QStringLiteral("/d/a/x.doc") << 400 << true << false;
    QTest::newRow("too long for the line") << longPath << 360 << false << false;
    // Beside the reason there would be room for little more than "…".
    QTest::newRow("narrow line") << longPath << 180 << false << true;
}

void TestCleanSummary::fitted()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(bool, whole);
    QFETCH(bool, ownLine);

    const QFontMetrics metrics(QGuiApplication::font());
    const QString prefix = QStringLiteral("没有权限（回收站）：");
    const QString text = CleanSummary::fitted(prefix, path, metrics, width);
    QVERIFY(text.startsWith(prefix));
    for (const QString &line : text.split(QLatin1Char('\n')))
        QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
    if (whole) {
        QCOMPARE(text, prefix + path);
        return;
    }
    QCOMPARE(text.mid(prefix.size()).startsWith(QLatin1Char('\n')), ownLine);
    // Shortened in the middle: where it lies and what it is called both
    // still show.
    const QString shortened = text.mid(prefix.size() + (ownLine ? 1 : 0));
    QVERIFY2(shortened.contains(QChar(0x2026)), qPrintable(shortened));
    QVERIFY2(shortened.startsWith(QLatin1Char('/')), qPrintable(shortened));
    QVERIFY2(path.endsWith(shortened.section(QChar(0x2026), 1)), qPrintable(shortened));
    QVERIFY(!shortened.section(QChar(0x2026), 1).isEmpty());
}

void TestCleanSummary::details()
{
    QCOMPARE(CleanSummary::detailsText({}, chinese), QString());

    const std::vector<CleanLedger::Refusal> refused
        = {refusal("wxid_a", "/d/a/FileStorage/Cache/2019-01", RefusalKind::TrashDenied, 5),
           refusal("wxid_b", "/d/b/Files/y.doc", RefusalKind::PathTooLong, 1)};
    const QString text = CleanSummary::detailsText(refused, chinese);
    const QStringList blocks = text.split(QStringLiteral("\n\n"));
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(
        blocks.at(0),
        QStringLiteral("账号wxid_a：\n/d/a/FileStorage/Cache/2019-01\n原因：没有权限（回收站）\n"
                       "此账号其余4个未处理，仍在原处。\n"
                       "cannot move /d/a/FileStorage/Cache/2019-01: the platform's text"));
    // The last item of its account: nothing else was left untried.
    QCOMPARE(blocks.at(1),
             QStringLiteral("账号wxid_b：\n/d/b/Files/y.doc\n原因：路径太长\n"
                            "cannot move /d/b/Files/y.doc: the platform's text"));
}

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestCleanSummary)
#include "tst_cleansummary.moc"
