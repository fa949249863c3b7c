// Where the program says its widgets are, for the end-to-end tests' clicks:
// visible named widgets only, each under its own window, and the file kept
// up to date as they move and hide.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "geometrydump.h"
#include "testsystem.h"

namespace {

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    lines.sort();
    return lines;
}

QString lineFor(const QWidget *window, const char *name, const QRect &box)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(quint64(window->internalWinId()))
        .arg(QLatin1String(name))
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height());
}

QLabel *label(const char *name, const QRect &box, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("x"), parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(box);
    return label;
}

} // namespace

class TestGeometryDump : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dump()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString path = scratch.filePath(QStringLiteral("geometry"));
        qputenv("CHATSWEEP_GEOMETRY_FILE", QFile::encodeName(path));
        GeometryDump::installIfAsked(qApp);

        QWidget main;
        main.setObjectName(QStringLiteral("main"));
        main.resize(300, 200);
        auto *panel = label("panel", QRect(10, 20, 200, 150), &main);
        label("lab_inner", QRect(5, 6, 50, 20), panel); // within the panel
        label("", QRect(0, 0, 10, 10), &main); // no name
        label("lab_hidden", QRect(0, 0, 10, 10), &main)->hide();
        // A window with the main one as its parent is a window of its own.
        QWidget other(&main, Qt::Window);
        other.resize(100, 80);
        label("lab_other", QRect(7, 8, 30, 20), &other);
        main.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(QTest::qWaitForWindowExposed(&other));

        QStringList expected = {lineFor(&main, "panel", QRect(10, 20, 200, 150)),
                                lineFor(&main, "lab_inner", QRect(15, 26, 50, 20)),
                                lineFor(&other, "lab_other", QRect(7, 8, 30, 20))};
        expected.sort();
        QTRY_COMPARE(linesOf(path), expected);

        // Moved, and gone once hidden.
        panel->move(40, 30);
        other.hide();
        expected = QStringList {lineFor(&main, "panel", QRect(40, 30, 200, 150)),
                                lineFor(&main, "lab_inner", QRect(45, 36, 50, 20))};
        expected.sort();
        QTRY_COMPARE(linesOf(path), expected);
        qunsetenv("CHATSWEEP_GEOMETRY_FILE");
        qDeleteAll(qApp->findChildren<GeometryDump *>());
    }

    // Without the variable nothing is watched and no file appears.
    void offUnlessAsked()
    {
        QVERIFY(qEnvironmentVariableIsEmpty("CHATSWEEP_GEOMETRY_FILE"));
        GeometryDump::installIfAsked(qApp);
        QVERIFY(qApp->findChildren<GeometryDump *>().isEmpty());
    }
};

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestGeometryDump)
#include "tst_geometrydump.moc"
