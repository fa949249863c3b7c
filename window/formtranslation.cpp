#include "formtranslation.h"

#include <functional>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QMetaProperty>
#include <QWidget>

#include "language.h"

namespace {

// Our forms' classes, the contexts their texts have in the catalogue.
const char *const ourContexts[] = {"MainForm", "ConfigForm"};

// Text properties, less those that hold no words of their own: names,
// style sheets, and a chooser's current text (its items are translated).
bool holdsWords(const QMetaProperty &property)
{
    const QLatin1String name(property.name());
    return property.userType() == QMetaType::QString && property.isReadable()
        && property.isWritable() && name != QLatin1String("objectName")
        && name != QLatin1String("styleSheet") && name != QLatin1String("currentText");
}

// The English of `text`, or a null string when the catalogue has none.
QString english(const QByteArray &formContext, const QString &text)
{
    const QByteArray source = text.toUtf8();
    QByteArrayList contexts {formContext};
    for (const char *context : ourContexts)
        contexts << QByteArray(context);
    for (const QByteArray &context : qAsConst(contexts)) {
        const QString translated = QCoreApplication::translate(context.constData(), source);
        if (translated != text)
            return translated;
    }
    return QString();
}

} // namespace

bool FormTranslation::toEnglish(QWidget *root)
{
    const QByteArray context = root->objectName().toUtf8();
    std::vector<std::function<void()>> changes;
    bool complete = true;
    auto take = [&](const QString &text, std::function<void(const QString &)> set) {
        if (text.isEmpty())
            return;
        const QString translated = english(context, text);
        if (!translated.isNull())
            changes.push_back([set, translated] { set(translated); });
        else if (Language::holdsChinese(text))
            complete = false;
    };

    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : qAsConst(widgets)) {
        const QMetaObject *meta = widget->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!holdsWords(property))
                continue;
            take(property.read(widget).toString(),
                 [widget, property](const QString &text) { property.write(widget, text); });
        }
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                take(combo->itemText(i),
                     [combo, i](const QString &text) { combo->setItemText(i, text); });
            }
        }
    }
    if (!complete)
        return false;
    for (const auto &change : changes)
        change();
    return true;
}
