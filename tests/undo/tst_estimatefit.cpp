// The estimate labels of both windows with a font wider than ours: Windows'
// faces, and the serif one Wine falls back to, measure text unlike Linux's.
// Every line must stay inside the label, the label inside its window and off
// every other widget; the settings window's lines of categories never wrap.

#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include "accountfixture.h"
#include "configwindow.h"
#include "fixturetree.h"
#include "mainwindow.h"
#include "programfiles.h"
#include "testsystem.h"

namespace {

std::unique_ptr<QTextDocument> laidOut(const QLabel *label)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(label->font());
    document->setHtml(label->text());
    document->setTextWidth(label->wordWrap() ? label->contentsRect().width() : -1);
    return document;
}

// The size of the label's text as the label lays it out: rich text as a
// document with no margin of its own, plain text as the style draws it, in
// the label's font and at the width of its contents.
QSizeF textSize(const QLabel *label)
{
    const QRect room = label->contentsRect();
    if (label->textFormat() != Qt::RichText) {
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        return QFontMetrics(label->font()).boundingRect(room, flags, label->text()).size();
    }
    return laidOut(label)->size();
}

void checkFits(QWidget *window, const char *source)
{
    const QString name = QLatin1String(source);
    auto *label = window->findChild<QLabel *>(name);
    QVERIFY(label);
    const QSizeF size = textSize(label);
    const QRect room = label->contentsRect();
    QVERIFY2(size.width() <= room.width() && size.height() <= room.height(),
             qPrintable(QStringLiteral("text of %1x%2 in %3x%4")
                            .arg(qCeil(size.width()))
                            .arg(qCeil(size.height()))
                            .arg(room.width())
                            .arg(room.height())));
    // Below the head, a category a line: one broken in two reads as two.
    if (label->textFormat() == Qt::RichText) {
        const auto document = laidOut(label);
        for (QTextBlock block = document->begin().next(); block.isValid(); block = block.next())
            QVERIFY2(block.layout()->lineCount() <= 1,
                     qPrintable(QStringLiteral("wrapped line: ") + block.text()));
    }

    const QRect placed(label->mapTo(window, QPoint()), label->size());
    auto *frame = window->findChild<QWidget *>(QStringLiteral("mainFrame"));
    const QRect inside(frame->mapTo(window, QPoint()), frame->size());
    QVERIFY2(inside.contains(placed), qPrintable(QStringLiteral("%1 leaves the window").arg(name)));
    for (QWidget *other : window->findChildren<QWidget *>()) {
        if (!other->isVisible() || other == label || other->isAncestorOf(label)
            || label->isAncestorOf(other) || !other->findChildren<QWidget *>().isEmpty())
            continue;
        const QRect at(other->mapTo(window, QPoint()), other->size());
        QVERIFY2(!at.intersects(placed),
                 qPrintable(QStringLiteral("%1 overlaps %2").arg(name, other->objectName())));
    }
}

} // namespace

class TestEstimateFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void settingsWindow_data();
    void settingsWindow();
    void mainWindow();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    std::string m_account;
};

void TestEstimateFit::initTestCase()
{
    // Serif, and a third wider again: more than any face we know of needs.
    QFont wide(QStringLiteral("DejaVu Serif"));
    wide.setLetterSpacing(QFont::PercentageSpacing, 160);
    QApplication::setFont(wide);
}

void TestEstimateFit::init()
{
    Q_INIT_RESOURCE(icons);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AccountFixture::Scratch scratch;
    QCOMPARE(
        AccountFixture::prepareWindows(m_dir->path(), QStringLiteral(CHATSWEEP_FORMS_DIR), scratch),
        std::string());
    m_program = scratch.program;
    m_account = scratch.account;
}

void TestEstimateFit::cleanup()
{
    // QTemporaryDir cannot remove a name that is not UTF-8.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir->path().toStdString(), ignored);
    m_dir.reset();
}

void TestEstimateFit::settingsWindow_data()
{
    QTest::addColumn<bool>("takesPart");
    QTest::addColumn<bool>("video");
    // The shortest head, and the longest with a category left out.
    QTest::newRow("every category") << true << true;
    QTest::newRow("account left out") << false << false;
}

void TestEstimateFit::settingsWindow()
{
    QFETCH(bool, takesPart);
    QFETCH(bool, video);
    Document settings = AccountFixture::settings(m_account);
    settings["users"][0]["is_clean"] = takesPart;
    settings["users"][0]["clean_video"] = video;
    ConfigFile::write(ProgramFiles::of(m_program).configFile(), settings);

    ConfigWindow window(m_program);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *label = window.findChild<QLabel *>(QStringLiteral("lab_estimate"));
    QVERIFY(label);
    QTRY_VERIFY(label->text().count(QLatin1String("<div>")) == 5);
    // What a new text asks of the layout is done on its posted request.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    checkFits(&window, "lab_estimate");
}

// Its longest text: what the last clean moved, and what is left.
void TestEstimateFit::mainWindow()
{
    ConfigFile::write(ProgramFiles::of(m_program).configFile(),
                      AccountFixture::settings(m_account));
    MainWindow window(m_program);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *label = window.findChild<QLabel *>(QStringLiteral("lab_estimate"));
    QVERIFY(label);
    QTRY_VERIFY(!label->text().isEmpty() && !label->text().endsWith(QLatin1String("...")));
    QWidget *clean = window.findChild<QWidget *>(QStringLiteral("lab_clean"));
    QVERIFY(clean);
    QTest::mouseClick(clean, Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_VERIFY(label->text().contains(QLatin1Char('\n')));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    checkFits(&window, "lab_estimate");
}

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestEstimateFit)
#include "tst_estimatefit.moc"
