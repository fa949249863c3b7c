#include "notification.h"

#include "estimate.h"

namespace Notification {

QString summary()
{
    return QStringLiteral("chatsweep 自动清理");
}

std::optional<QString> afterScheduledClean(quint64 freedBytes, qint64 movedItems,
                                           std::size_t refusedItems)
{
    if (movedItems <= 0 && refusedItems == 0)
        return std::nullopt;
    const QString freed = QStringLiteral("已释放 %1").arg(Estimate::sizeText(freedBytes));
    if (refusedItems == 0)
        return freed;
    return freed + QStringLiteral("，%1 项未能移动").arg(refusedItems);
}

} // namespace Notification
