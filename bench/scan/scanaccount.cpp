// The expired-item scan of one account as a process of its own, so that it
// can be timed the same way as find and the readdir loop: start-up included.
//
//   scanaccount ACCOUNT_FOLDER [DAYS]      (every category; 365 days)
//
// Prints "selected_files: N" and "selected_dirs: N".

#include <cstdio>
#include <cstdlib>

#include <QFile>

#include "error.h"
#include "expiredscan.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: scanaccount ACCOUNT_FOLDER [DAYS]\n");
        return 2;
    }
    const qint64 days = argc > 2 ? std::atoll(argv[2]) : 365;
    ItemList files;
    ItemList dirs;
    try {
        ExpiredScan().get_fileNum(QFile::decodeName(argv[1]), days, true, true, true, true, files,
                                  dirs);
    } catch (const Error &error) {
        std::fprintf(stderr, "scanaccount: %s\n", error.what());
        return 1;
    }
    std::printf("selected_files: %zu\nselected_dirs: %zu\n", files.size(), dirs.size());
    return 0;
}
