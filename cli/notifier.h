#pragma once

#include <QString>

// A desktop notification from the console program, for the user who was not
// watching a scheduled clean: the desktop's notification service on Linux,
// a balloon from the taskbar's notification area on Windows.
namespace Notifier {

// Shows `summary` with `body`.  False when there is nothing to show it (no
// notification server, no taskbar); never throws, and waits a few seconds
// at most.
bool show(const QString &summary, const QString &body);

} // namespace Notifier
