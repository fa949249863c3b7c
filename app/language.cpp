#include "language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

// Outside any namespace, as Q_INIT_RESOURCE wants: the catalogue lives in a
// static library.
static void registerCatalogue()
{
    Q_INIT_RESOURCE(translations);
}

bool Language::prefersEnglish(const QStringList &uiLanguages)
{
    for (const QString &language : uiLanguages) {
        const QString code
            = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
        if (code == QLatin1String("en"))
            return true;
        if (code == QLatin1String("zh"))
            return false;
    }
    return false;
}

bool Language::english()
{
    static QTranslator *installed = [] {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || !prefersEnglish(QLocale::system().uiLanguages()))
            return static_cast<QTranslator *>(nullptr);
        registerCatalogue();
        auto *catalogue = new QTranslator(app);
        if (!catalogue->load(QStringLiteral(":/translations/chatsweep_en.qm"))
            || !QCoreApplication::installTranslator(catalogue)) {
            delete catalogue;
            return static_cast<QTranslator *>(nullptr);
        }
        return catalogue;
    }();
    return installed != nullptr;
}

bool Language::holdsChinese(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}
