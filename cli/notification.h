#pragma once

#include <cstddef>
#include <optional>

#include <QString>

// What the user is told after a scheduled clean, which nobody watched.
namespace Notification {

// The notification's heading.
QString summary();

// Its text after a scheduled clean that moved `movedItems` items freeing
// `freedBytes` and refused `refusedItems`; nothing when it did neither, as
// there is nothing to tell then.
std::optional<QString> afterScheduledClean(quint64 freedBytes, qint64 movedItems,
                                           std::size_t refusedItems);

} // namespace Notification
