// The program's language: run once per face (CMake sets the user's
// language and EXPECT_FACE, "en" or "zh").  In English every text of both
// windows and every status message holds no Chinese; in Chinese every one is
// the Chinese text as written.  A form drawn apart is put into English when
// the catalogue has all its words, and leaves the whole window Chinese when
// it has not.

#include <algorithm>
#include <ctime>
#include <memory>

#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QUiLoader>
#include <QtTest>

#include "configwindow.h"
#include "language.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "qtcompat.h"
#include "runwait.h"
#include "testsystem.h"
#include "toplevels.h"

namespace {

bool expectEnglish()
{
    return qEnvironmentVariable("EXPECT_FACE") == QLatin1String("en");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

// Every text a widget of the window shows or hands to a screen reader, by
// widget and property.
QMap<QString, QString> textsOf(QWidget *root)
{
    QMap<QString, QString> texts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : qAsConst(widgets)) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QMetaObject *meta = widget->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QLatin1String name(property.name());
            if (property.userType() != QMetaType::QString || name == QLatin1String("objectName")
                || name == QLatin1String("styleSheet"))
                continue;
            const QString text = property.read(widget).toString();
            if (!text.isEmpty())
                texts.insert(widget->objectName() + QLatin1Char('.') + name, text);
        }
    }
    return texts;
}

const QByteArray oneAccount
    = R"({"data_dir": ["C:\\Users\\me\\Documents\\WeChat Files\\a"], "users": [)"
      R"({"wechat_id": "a", "clean_days": 365, "is_clean": true, "clean_pic_cache": false, )"
      R"("clean_file": false, "clean_pic": true, "clean_video": false, "is_timer": true, )"
      R"("timer": "0h"}]})";

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Q_INIT_RESOURCE(icons);
        QVERIFY(m_home.isValid());
        useTestHome(m_home.path());
        qputenv("LOGNAME", "me");
        QCOMPARE(Language::english(), expectEnglish());
    }

    void cleanup()
    {
        closeWindowsBut(nullptr);
        ConfigWindow::setFolderDialog({});
        ConfigWindow::setDiscardQuestion({});
    }

    // Qt's own texts, such as the folder dialog's, follow the face where
    // the system has Qt's Chinese.
    void qtTexts()
    {
        const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
        if (expectEnglish()) {
            QCOMPARE(lookIn, QStringLiteral("Look in:"));
            return;
        }
        const QString qm = QtCompat::translationsPath() + QStringLiteral("/qtbase_zh_CN.qm");
        if (!QFile::exists(qm))
            QSKIP("Qt's Chinese texts are not installed (qttranslations5-l10n, "
                  "qt6-translations-l10n)");
        QVERIFY2(Language::holdsChinese(lookIn), qPrintable(lookIn));
    }

    void prefersEnglish_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("english");
        auto list = [](const char *text) {
            return QString::fromLatin1(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
        };
        QTest::newRow("none") << list("") << false;
        QTest::newRow("C") << list("C") << false;
        QTest::newRow("en") << list("en") << true;
        QTest::newRow("en-GB") << list("en-GB,en") << true;
        QTest::newRow("en_US") << list("en_US") << true;
        QTest::newRow("zh-CN") << list("zh-CN,zh,zh-Hans-CN") << false;
        QTest::newRow("zh-TW before en") << list("zh-TW,en") << false;
        QTest::newRow("fr, then en") << list("fr,fr-FR,en,en-US") << true;
        QTest::newRow("de only") << list("de-DE,de") << false;
        QTest::newRow("en before zh") << list("en,zh-CN") << true;
    }

    void prefersEnglish()
    {
        QFETCH(QStringList, languages);
        QFETCH(bool, english);
        QCOMPARE(Language::prefersEnglish(languages), english);
    }

    // Everything both windows show as they open, against the form as drawn.
    void windowTexts_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::newRow("main window") << false;
        QTest::newRow("settings window") << true;
    }

    void windowTexts()
    {
        QFETCH(bool, settings);

        ProgramFolder folder;
        QVERIFY(writeFile(folder.path() + QStringLiteral("/config.json"), oneAccount));
        std::unique_ptr<Window> window;
        if (settings)
            window = std::make_unique<ConfigWindow>(folder.path());
        else
            window = std::make_unique<MainWindow>(folder.path());
        const QMap<QString, QString> texts = textsOf(window.get());
        QVERIFY(texts.size() > 5);

        QUiLoader loader;
        loader.setTranslationEnabled(false);
        QByteArray form = ProgramFolder::ourForm(settings ? QStringLiteral("config.ui")
                                                          : QStringLiteral("main.ui"));
        QBuffer buffer(&form);
        std::unique_ptr<QWidget> drawn(loader.load(&buffer));
        const QMap<QString, QString> drawnTexts = textsOf(drawn.get());

        for (auto it = texts.begin(); it != texts.end(); ++it) {
            // Set by the program rather than drawn: in English they are
            // checked with the rest, in Chinese by the messages below.
            static const QStringList written
                = {QStringLiteral("lab_info."), QStringLiteral("combo_user."),
                   QStringLiteral("lab_estimate."), QStringLiteral("lab_undo.toolTip"),
                   QStringLiteral("combo_schedule.")};
            if (!expectEnglish()
                && std::any_of(written.begin(), written.end(),
                               [&](const QString &key) { return it.key().startsWith(key); }))
                continue;
            if (it.key().startsWith(QLatin1String("combo_user.")))
                continue; // account names are data
            if (expectEnglish()) {
                QVERIFY2(!Language::holdsChinese(it.value()),
                         qPrintable(it.key() + QLatin1String(": ") + it.value()));
            } else if (drawnTexts.contains(it.key())) {
                // A label-button shows the letter its caption marks with '&'
                // underlined.
                QString value = it.value();
                value.replace(QRegularExpression(QStringLiteral("<u>(.)</u>")),
                              QStringLiteral("&\\1"));
                QCOMPARE(value, drawnTexts.value(it.key()));
            }
        }
        if (expectEnglish())
            QVERIFY(!Language::holdsChinese(window->windowTitle()));
        else
            QCOMPARE(window->windowTitle(), drawn->windowTitle());
    }

    // Each message the status line can show, reached as a user would.
    void messages_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("chinese");
        auto row = [](const char *scenario, const char *chinese) {
            QTest::newRow(scenario) << QString::fromLatin1(scenario) << QString::fromUtf8(chinese);
        };
        row("start without config", "配置文件不存在！请单击“设置”创建配置文件");
        row("clean without config", "配置文件不存在！请单击“设置”创建配置文件");
        row("clean, file unreadable",
            "配置文件有错误：<config> 第1行第3列。请修正或删除该文件后重新打开设置");
        row("clean, nothing expired", "没有需要清理的文件");
        row("clean, one expired file", "本次共清理文件1个，文件夹0个。请前往回收站检查并清空。");
        row("settings saved", "已经准备好，可以开始了！");
        row("undo, nothing to undo", "没有可撤销的清理");
        row("settings form missing", "设置窗口无法打开，请检查ui/config.ui");
        row("settings, no client", "默认位置没有微信，请自定义位置");
        row("settings, file loaded", "加载配置文件成功");
        row("settings, saved", "更新配置文件成功");
        row("settings, file unreadable",
            "配置文件有错误：<config> 第1行第3列。请修正或删除该文件后重新打开设置");
        row("settings, no account", "没有找到微信账号：<config> 中没有账号，请选择微信数据文件夹");
        row("settings, age refused", "保留天数须是1到36500之间的整数，请修改后再保存");
        row("settings, discard question", "修改还没有保存。放弃这些修改并关闭吗？");
        row("settings, wrong folder", "请选择正确的文件夹！一般是WeChat Files文件夹。");
        row("folder dialog title", "选择微信数据目录");
    }

    void messages()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, chinese);

        // A failed clean adds the error's message, which is never translated,
        // on a line of its own.
        const QString shown = run(scenario).section(QLatin1Char('\n'), 0, 0);
        if (expectEnglish()) {
            QVERIFY2(!shown.isEmpty() && !Language::holdsChinese(shown), qPrintable(shown));
        } else {
            QCOMPARE(shown, chinese);
        }
    }

    // Forms drawn apart from the program: with our captions under another
    // form class they are translated; with a caption the catalogue lacks the
    // whole window stays Chinese; forms without Chinese keep theirs as drawn.
    void formsDrawnApart_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("caption");
        QByteArray ours = ProgramFolder::ourForm(QStringLiteral("main.ui"));
        QByteArray renamed = ours;
        renamed.replace("MainForm", "SomeoneElsesForm");
        QTest::newRow("our captions, another class")
            << renamed << expectEnglish()
            << (expectEnglish() ? QStringLiteral("Clean up") : QStringLiteral("开始清理(C)"));
        QByteArray unknown = renamed;
        unknown.replace(QByteArray("<string>开始清理(&amp;C)</string>"),
                        QByteArray("<string>立即清理</string>"));
        QTest::newRow("a caption not in the catalogue")
            << unknown << false << QStringLiteral("立即清理");
        QTest::newRow("a generated main window, no Chinese")
            << bareMainWindowForm() << expectEnglish() << QStringLiteral("clean");
    }

    void formsDrawnApart()
    {
        QFETCH(QByteArray, form);
        QFETCH(bool, english);
        QFETCH(QString, caption);

        ProgramFolder folder;
        folder.writeMainForm(form);
        MainWindow window(folder.path());
        // As read, without the underline of the letter that Alt presses.
        QString shown = window.findChild<QLabel *>(QStringLiteral("lab_clean"))->text();
        shown.remove(QRegularExpression(QStringLiteral("</?u>")));
        QCOMPARE(shown, caption);
        const QString status = window.findChild<QLabel *>(QStringLiteral("lab_info"))->text();
        if (english)
            QVERIFY2(!Language::holdsChinese(status), qPrintable(status));
        else
            QCOMPARE(status, QStringLiteral("配置文件不存在！请单击“设置”创建配置文件"));
        if (english) {
            for (const QString &text : textsOf(&window))
                QVERIFY2(!Language::holdsChinese(text), qPrintable(text));
        }
    }

private:
    // The status line after `scenario`, or the dialog's title.
    QString run(const QString &scenario)
    {
        ProgramFolder folder;
        const QString config = folder.path() + QStringLiteral("/config.json");
        QDir(m_home.path() + QStringLiteral("/wine")).removeRecursively();
        // Where C:\Users\me lies; on Windows a real folder, made new for each run.
        const QString user = TestSystem::usersFolder(m_home.path() + QStringLiteral("/wine"))
            + QStringLiteral("/me");
        const TestSystem::NewFolder userFolder(user);
        const QString account = user + QStringLiteral("/Documents/WeChat Files/a");
        // The program folder differs from run to run: the table names it so.
        auto statusOf = [&config](const Window &window) {
            return window.findChild<QLabel *>(QStringLiteral("lab_info"))
                ->text()
                .replace(QDir::toNativeSeparators(config), QStringLiteral("<config>"));
        };
        auto pressClean = [](MainWindow &window) {
            QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("lab_clean")),
                              Qt::LeftButton);
            QVERIFY(waitForRun(window));
        };

        if (scenario.startsWith(QLatin1String("start"))
            || scenario == QLatin1String("clean without config")) {
            MainWindow window(folder.path());
            if (scenario.startsWith(QLatin1String("clean")))
                pressClean(window);
            return statusOf(window);
        }
        if (scenario == QLatin1String("clean, file unreadable")) {
            writeFile(config, "{not json");
            MainWindow window(folder.path());
            pressClean(window);
            return statusOf(window);
        }
        if (scenario.startsWith(QLatin1String("clean, "))) {
            if (!writeFile(config, oneAccount)
                || !QDir().mkpath(account + QStringLiteral("/Image/Image")))
                return QStringLiteral("(no fixture)");
            if (scenario.endsWith(QLatin1String("file"))
                && !TestSystem::makeFileModifiedAt(
                    QFile::encodeName(account + QStringLiteral("/Image/Image/old.dat")),
                    qint64(std::time(nullptr)) - 400 * 86400))
                return QStringLiteral("(no fixture)");
            MainWindow window(folder.path());
            pressClean(window);
            return statusOf(window);
        }
        if (scenario.startsWith(QLatin1String("undo"))) {
            MainWindow window(folder.path());
            QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("lab_undo")),
                              Qt::LeftButton);
            if (!waitForRun(window))
                return QStringLiteral("(still running)");
            return statusOf(window);
        }
        if (scenario == QLatin1String("settings saved")) {
            MainWindow window(folder.path());
            window.deal_emit_slot(1);
            return statusOf(window);
        }
        if (scenario == QLatin1String("settings form missing")) {
            QFile::remove(folder.path() + QStringLiteral("/ui/config.ui"));
            MainWindow window(folder.path());
            QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("lab_config")),
                              Qt::LeftButton);
            return statusOf(window);
        }

        // The settings window on its own.
        if (scenario.endsWith(QLatin1String("unreadable")))
            writeFile(config, "{not json");
        else if (scenario.endsWith(QLatin1String("no account")))
            writeFile(config, R"({"data_dir": [], "users": []})");
        else if (!scenario.endsWith(QLatin1String("no client")))
            writeFile(config, oneAccount);
        QString title;
        ConfigWindow::setFolderDialog([&](QWidget *, const QString &asked) {
            title = asked;
            return m_home.path(); // no client's markers in there
        });
        QString question;
        ConfigWindow::setDiscardQuestion([&](QWidget *, const QString &text) {
            question = text;
            return false;
        });
        ConfigWindow window(folder.path());
        if (scenario.endsWith(QLatin1String("refused"))
            || scenario.endsWith(QLatin1String("question")))
            window.findChild<QLineEdit *>(QStringLiteral("line_gobackdays"))
                ->setText(QStringLiteral("abc"));
        if (scenario.endsWith(QLatin1String("saved"))
            || scenario.endsWith(QLatin1String("refused")))
            window.findChild<QAbstractButton *>(QStringLiteral("btn_close"))->click();
        if (scenario.endsWith(QLatin1String("question"))) {
            window.findChild<QAbstractButton *>(QStringLiteral("btn_cancel"))->click();
            ConfigWindow::setDiscardQuestion({});
            return question;
        }
        if (scenario.endsWith(QLatin1String("wrong folder"))
            || scenario.endsWith(QLatin1String("title")))
            window.findChild<QAbstractButton *>(QStringLiteral("btn_file"))->click();
        return scenario.endsWith(QLatin1String("title")) ? title : statusOf(window);
    }

    QTemporaryDir m_home;
};

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
