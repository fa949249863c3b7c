#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

namespace {

// Set on a label to choose its interface; read by the factory.
const char partProperty[] = "chatsweepAccessiblePart";
const char mnemonicProperty[] = "chatsweepMnemonic";
const char buttonPart[] = "button";
const char statusPart[] = "status";
const char imagePart[] = "image";
const char chooserPart[] = "chooser";

QString caption(const QLabel *label)
{
    if (!label->accessibleName().isEmpty())
        return label->accessibleName();
    // An icon-only label (close) is named by its tool tip.
    return label->text().isEmpty() ? label->toolTip() : label->text();
}

class LabelButton : public QAccessibleWidget
{
public:
    explicit LabelButton(QLabel *label)
        : QAccessibleWidget(label, QAccessible::Button)
    { }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return caption(static_cast<const QLabel *>(widget()));
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return QStringList {pressAction()} + QAccessibleWidget::actionNames();
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        const QString key = widget()->property(mnemonicProperty).toString();
        if (actionName == pressAction() && !key.isEmpty())
            return {key};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // Posted, not sent: a clean press runs until it is done, and the
        // screen reader's call should return at once.
        QCoreApplication::postEvent(widget(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
    }
};

class StatusLine : public QAccessibleWidget
{
public:
    explicit StatusLine(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StatusBar)
    { }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return caption(static_cast<const QLabel *>(widget()));
        return QAccessibleWidget::text(t);
    }
};

class Image : public QAccessibleWidget
{
public:
    explicit Image(QLabel *label)
        : QAccessibleWidget(label, QAccessible::Graphic)
    { }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return caption(static_cast<const QLabel *>(widget()));
        return QAccessibleWidget::text(t);
    }
};

class Chooser : public QAccessibleWidget
{
public:
    explicit Chooser(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    { }

    QString text(QAccessible::Text t) const override
    {
        const auto *combo = static_cast<const QComboBox *>(widget());
        if (t == QAccessible::Value)
            return combo->currentText();
        if (t == QAccessible::Name && combo->accessibleName().isEmpty()) {
            for (const auto &relation : relations(QAccessible::Label))
                return relation.first->text(QAccessible::Name);
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return QStringList {showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == showMenuAction())
            static_cast<QComboBox *>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QByteArray part = object->property(partProperty).toByteArray();
    if (auto *combo = qobject_cast<QComboBox *>(object))
        return part == chooserPart ? new Chooser(combo) : nullptr;
    auto *label = qobject_cast<QLabel *>(object);
    if (!label)
        return nullptr;
    if (part == buttonPart)
        return new LabelButton(label);
    if (part == statusPart)
        return new StatusLine(label);
    if (part == imagePart)
        return new Image(label);
    return nullptr;
}

void give(QWidget *widget, const char *part)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed)
    widget->setProperty(partProperty, QByteArray(part));
    // Setting a label's text while its form loads may already have cached a
    // plain widget's interface for it: drop that one, so that the next
    // question reaches the factory.
    QAccessibleInterface *cached = QAccessible::queryAccessibleInterface(widget);
    if (cached && !dynamic_cast<LabelButton *>(cached) && !dynamic_cast<StatusLine *>(cached)
        && !dynamic_cast<Image *>(cached) && !dynamic_cast<Chooser *>(cached))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

} // namespace

void Accessibility::makeButton(QLabel *label)
{
    give(label, buttonPart);
}

QKeySequence Accessibility::takeMnemonic(QLabel *label)
{
    const QString text = label->text();
    int marker = -1;
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i; // "&&" is an ampersand of the caption itself
            continue;
        }
        marker = i;
        break;
    }
    if (marker < 0)
        return QKeySequence();

    const QChar letter = text[marker + 1];
    const QString before = text.left(marker);
    const QString after = text.mid(marker + 2);
    // "开始清理(&S)": the bracketed letter is for the eye only.
    QString name = before + letter + after;
    if (before.endsWith(QLatin1Char('(')) && after.startsWith(QLatin1Char(')')))
        name = before.left(before.size() - 1) + after.mid(1);
    name.replace(QLatin1String("&&"), QLatin1String("&"));
    if (label->accessibleName().isEmpty())
        label->setAccessibleName(name.trimmed());

    const auto escaped = [](QString part) {
        return part.replace(QLatin1String("&&"), QLatin1String("&")).toHtmlEscaped();
    };
    label->setTextFormat(Qt::RichText);
    label->setText(escaped(before) + QStringLiteral("<u>") + QString(letter).toHtmlEscaped()
                   + QStringLiteral("</u>") + escaped(after));
    const QKeySequence key(QStringLiteral("Alt+") + letter.toUpper());
    label->setProperty(mnemonicProperty, key.toString(QKeySequence::NativeText));
    return key;
}

void Accessibility::makeImage(QLabel *label)
{
    give(label, imagePart);
}

void Accessibility::makeChooser(QComboBox *combo)
{
    give(combo, chooserPart);
}

void Accessibility::makeStatusLine(QLabel *label)
{
    give(label, statusPart);
}

void Accessibility::announce(QLabel *statusLine)
{
    QAccessibleEvent event(statusLine, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
