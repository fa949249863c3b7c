// The batch where the system moves one item at a time (the freedesktop
// Trash, Qt's recycle bin): each item in turn, files first, reported as it
// goes, so that the first refusal leaves the rest in place.

#include "recyclebin.h"

void RecycleBin::moveBatch(const ItemList &files, const ItemList &folders, const Moved &moved)
{
    struct InFolders
    {
        bool &flag;
        ~InFolders() { flag = false; }
    } inFolders {m_inFolderList};
    for (const Item &item : files)
        moved(item, false, moveToTrash(item));
    m_inFolderList = true;
    for (const Item &item : folders)
        moved(item, true, moveToTrash(item));
}
