// Moves each argument to the trash, for cases that must run as another user.
// Prints the error and exits with 1 at the first refused move.

#include <cstdio>

#include "error.h"
#include "recyclebin.h"

int main(int argc, char *argv[])
{
    RecycleBin bin;
    for (int i = 1; i < argc; ++i) {
        try {
            bin.moveToTrash(argv[i]);
        } catch (const Error &e) {
            std::printf("%s\n", e.what());
            return 1;
        }
    }
    return 0;
}
