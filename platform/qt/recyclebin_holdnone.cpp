// Where the recycle bin moves items by their paths, an account folder is not
// held open; each move names it afresh.

#include "recyclebin.h"

void RecycleBin::holdAccountFolder(const std::string &) { }
