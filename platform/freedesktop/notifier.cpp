// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus).

#include "notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

// Long enough for a busy service to answer, short enough not to hold up the
// end of a scheduled clean.
constexpr int answerMilliseconds = 5000;

} // namespace

bool Notifier::show(const QString &summary, const QString &body)
{
    // Without a session bus (a timer run outside any login) there is nobody
    // to tell: that is no failure of the clean.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints and
    // expire_timeout (-1: the server's own).
    notify << QStringLiteral("chatsweep") << 0u << QStringLiteral("user-trash-full") << summary
           << body << QStringList() << QVariantMap() << -1;
    const QDBusMessage reply = bus.call(notify, QDBus::Block, answerMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage;
}
