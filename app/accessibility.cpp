#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

namespace {

// Set on a label to choose its interface; read by the factory.
const char partProperty[] = "chatsweepAccessiblePart";
const char buttonPart[] = "button";
const char statusPart[] = "status";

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

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *label = qobject_cast<QLabel *>(object);
    if (!label)
        return nullptr;
    const QByteArray part = label->property(partProperty).toByteArray();
    if (part == buttonPart)
        return new LabelButton(label);
    if (part == statusPart)
        return new StatusLine(label);
    return nullptr;
}

void give(QLabel *label, const char *part)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed)
    label->setProperty(partProperty, QByteArray(part));
    // Setting a label's text while its form loads may already have cached a
    // plain label's interface for it: drop that one, so that the next
    // question reaches the factory.
    QAccessibleInterface *cached = QAccessible::queryAccessibleInterface(label);
    if (cached && !dynamic_cast<LabelButton *>(cached) && !dynamic_cast<StatusLine *>(cached))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

} // namespace

void Accessibility::makeButton(QLabel *label)
{
    give(label, buttonPart);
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
