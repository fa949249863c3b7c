// The frameless window base: its form, dragging, fading out, the two status
// styles.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

#include "statusstyles.h"
#include "testsystem.h"
#include "window.h"

namespace {

const QByteArray smallForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Form</class>
 <widget class="QWidget" name="Form">
  <property name="geometry"><rect><x>0</x><y>0</y><width>200</width><height>120</height></rect></property>
  <widget class="QFrame" name="mainFrame"><property name="geometry"><rect><x>12</x><y>12</y><width>176</width><height>96</height></rect></property>
   <widget class="QLabel" name="lab_info"><property name="geometry"><rect><x>10</x><y>50</y><width>150</width><height>30</height></rect></property></widget>
  </widget>
 </widget>
</ui>
)";

// The base as a subclass builds it, recording when it gets closed.
class TestWindow : public Window
{
public:
    explicit TestWindow(const QString &formPath)
    {
        loadForm(formPath);
        _frame();
        doFadeIn();
        move(300, 200);
        show();
    }

    int closes = 0;
    qint64 closedAt = -1;
    QElapsedTimer clock;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        closedAt = clock.elapsed();
        Window::closeEvent(event);
    }
};

// Qt brings its animation clock up to date for a newly started animation
// only when that clock lags by more than 50 ms, so under load a fade is
// credited with up to 50 ms from before it started and ends that much early.
constexpr qint64 animationLag = 50;

Qt::MouseButton buttonOf(QChar c)
{
    switch (c.toLatin1()) {
    case 'L':
        return Qt::LeftButton;
    case 'R':
        return Qt::RightButton;
    default:
        return Qt::MiddleButton;
    }
}

} // namespace

class TestWindowBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_form = m_dir.filePath(QStringLiteral("form.ui"));
        QFile file(m_form);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(smallForm);
    }

    void frameLook()
    {
        TestWindow window(m_form);
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint);
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(
            window.findChild<QWidget *>(QStringLiteral("mainFrame"))->graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->blurRadius(), 12.0);
        QCOMPARE(shadow->offset(), QPointF(0, 0));
        QCOMPARE(shadow->color(), QColor(25, 25, 25, 170));
    }

    // Designer's custom-widget plugins (a Qt Quick or a web view widget)
    // bring large libraries that no form of ours uses; the image plugins must
    // still be found afterwards.
    void formLoadsNoDesignerPlugin()
    {
        const QStringList libraryPaths = QCoreApplication::libraryPaths();
        bool installed = false;
        for (const QString &path : libraryPaths)
            installed = installed
                || !QDir(path + QStringLiteral("/designer")).entryList(QDir::Files).isEmpty();
        if (!installed)
            QSKIP("no Designer plugin installed here");
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            QSKIP("no list of mapped files here");

        TestWindow window(m_form);
        QVERIFY(!maps.readAll().contains("/designer/"));
        QCOMPARE(QCoreApplication::libraryPaths(), libraryPaths);
    }

    // Steps, relative to where the window stood at the start: "pL x y"
    // press, "rR x y" release (button L, R or M), "m x y" move with no button
    // looked at.
    void drag_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QPoint>("moved");

        QTest::newRow("move before any press")
            << QStringList {QStringLiteral("m 60 40")} << QPoint();
        QTest::newRow("move after release")
            << QStringList {QStringLiteral("pL 10 10"), QStringLiteral("rL 10 10"),
                            QStringLiteral("m 80 10")}
            << QPoint();
        QTest::newRow("right press, then move")
            << QStringList {QStringLiteral("pR 10 10"), QStringLiteral("m 110 10")} << QPoint();
        QTest::newRow("middle press, then move")
            << QStringList {QStringLiteral("pM 10 10"), QStringLiteral("m 110 10")} << QPoint();
        QTest::newRow("grabbed point stays under the cursor")
            << QStringList {QStringLiteral("pL 10 0"), QStringLiteral("m 110 0")} << QPoint(100, 0);
        QTest::newRow("every move follows")
            << QStringList {QStringLiteral("pL 10 5"), QStringLiteral("m 30 5"),
                            QStringLiteral("m 40 65")}
            << QPoint(30, 60);
        QTest::newRow("right click during a left drag ends it")
            << QStringList {QStringLiteral("pL 10 10"), QStringLiteral("m 30 10"),
                            QStringLiteral("pR 30 10"), QStringLiteral("rR 30 10"),
                            QStringLiteral("m 130 10")}
            << QPoint(20, 0);
    }

    void drag()
    {
        QFETCH(QStringList, steps);
        QFETCH(QPoint, moved);

        TestWindow window(m_form);
        const QPoint start = window.pos();
        Qt::MouseButtons held;
        for (const QString &step : qAsConst(steps)) {
            const QStringList parts = step.split(QLatin1Char(' '));
            const QPoint global = start + QPoint(parts.at(1).toInt(), parts.at(2).toInt());
            const QPoint local = global - window.pos();
            const QChar kind = parts.at(0).at(0);
            if (kind == QLatin1Char('m')) {
                QMouseEvent event(QEvent::MouseMove, local, global, Qt::NoButton, held, {});
                QApplication::sendEvent(&window, &event);
                continue;
            }
            const Qt::MouseButton button = buttonOf(parts.at(0).at(1));
            const bool press = kind == QLatin1Char('p');
            held = press ? held | button : held & ~Qt::MouseButtons(button);
            QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local,
                              global, button, held, {});
            QApplication::sendEvent(&window, &event);
        }
        QCOMPARE(window.pos() - start, moved);
    }

    void fadeOutRestarts()
    {
        TestWindow window(m_form);
        QTRY_COMPARE(window.windowOpacity(), 1.0);

        window.clock.start();
        window.doFadeOut();
        // Past the middle of the fade: a fade that merely went on from here
        // would close the window well within 250 ms.
        QVERIFY(QTest::qWaitFor([&] { return window.windowOpacity() < 0.5; }, 1000));
        QCOMPARE(window.closes, 0);

        const qint64 second = window.clock.elapsed();
        window.doFadeOut();
        QCOMPARE(window.windowOpacity(), 1.0);

        QTRY_COMPARE_WITH_TIMEOUT(window.closes, 1, 3000);
        QVERIFY2(window.closedAt - second >= 250 - animationLag,
                 qPrintable(QStringLiteral("closed %1 ms after the second fade-out")
                                .arg(window.closedAt - second)));
        QVERIFY(!window.isVisible());
        // Closed once, however many fades were asked for.
        QTest::qWait(300);
        QCOMPARE(window.closes, 1);
    }

    void fadeOutDuringFadeIn()
    {
        TestWindow window(m_form);
        window.clock.start();
        window.doFadeOut();
        QCOMPARE(window.windowOpacity(), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(window.closes, 1, 3000);
        QVERIFY2(window.closedAt >= 250 - animationLag,
                 qPrintable(QStringLiteral("closed after %1 ms").arg(window.closedAt)));
    }

    void statusLine_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("styleSheet");

        QTest::newRow("warning") << QStringList {QStringLiteral("w:坏了")} << QStringLiteral("坏了")
                                 << warningStyle;
        QTest::newRow("success") << QStringList {QStringLiteral("s:好了")} << QStringLiteral("好了")
                                 << successStyle;
        QTest::newRow("warning after a success")
            << QStringList {QStringLiteral("s:好了"), QStringLiteral("w:又坏了")}
            << QStringLiteral("又坏了") << warningStyle;
        QTest::newRow("two successes")
            << QStringList {QStringLiteral("s:一"), QStringLiteral("s:二")} << QStringLiteral("二")
            << successStyle;
    }

    void statusLine()
    {
        QFETCH(QStringList, messages);
        QFETCH(QString, text);
        QFETCH(QString, styleSheet);

        TestWindow window(m_form);
        for (const QString &message : qAsConst(messages)) {
            if (message.startsWith(QLatin1String("w:")))
                window.setWarninginfo(message.mid(2));
            else
                window.setSuccessinfo(message.mid(2));
        }
        auto *info = window.findChild<QLabel *>(QStringLiteral("lab_info"));
        QCOMPARE(info->text(), text);
        QCOMPARE(info->styleSheet(), styleSheet);
    }

private:
    QTemporaryDir m_dir;
    QString m_form;
};

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestWindowBase)
#include "tst_window.moc"
