// Where the recycle bin keeps no info files that we write, an interrupted
// move leaves nothing behind to remove.

#include "trashorphans.h"

int TrashOrphans::sweep(const std::vector<std::string> &, std::chrono::seconds)
{
    return 0;
}
