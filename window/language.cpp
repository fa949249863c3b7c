#include "language.h"

#include "qtcompat.h"

#include <QCoreApplication>
#include <QLibraryInfo>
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

namespace {

// Qt's own texts (the folder dialog's buttons, an edit field's menu) are
// English as built; in the Chinese face they are put into Chinese too, from
// Qt's translations where they are installed (qttranslations5-l10n).
void installQtChinese(QCoreApplication *app)
{
    auto *qt = new QTranslator(app);
    if (!qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QtCompat::translationsPath())
        || !QCoreApplication::installTranslator(qt))
        delete qt;
}

} // namespace

bool Language::english()
{
    static QTranslator *installed = [] {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return static_cast<QTranslator *>(nullptr);
        if (!prefersEnglish(QLocale::system().uiLanguages())) {
            installQtChinese(app);
            return static_cast<QTranslator *>(nullptr);
        }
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
