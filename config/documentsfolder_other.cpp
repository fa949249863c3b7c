#include "documentsfolder.h"

// Under Wine the client's Documents is the first fixed candidate already.
QString documentsFolder()
{
    return QString();
}
