// Where the desktop offers no notification service that we reach (macOS):
// a scheduled clean tells nobody on screen, and its history entry is what
// remains of it.

#include "notifier.h"

bool Notifier::show(const QString &, const QString &)
{
    return false;
}
