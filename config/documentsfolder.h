#pragma once

#include <QString>

// The user's Documents folder where the system keeps it now, in Windows form:
// often moved to another drive or into a synced folder.  Empty where the
// system has no such notion (not Windows) or cannot say.
QString documentsFolder();
