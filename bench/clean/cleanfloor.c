/* The floor of a whole clean: what moving the old files of one flat folder
 * to the freedesktop trash takes at the least, as a process of its own.
 * readdir over the folder, fstatat for each name (its age decides), then for
 * each old file the Trash's bare work: create its info file (O_EXCL, so that
 * no name is taken twice), write it, close it, rename the file into files/.
 * No record, no checks, no percent-encoding of the path.  With --unnamed
 * the info file is written unnamed (O_TMPFILE) and linked into place once
 * whole, as the Recycle Bin writes it: what that atomicity costs.
 *
 *   cleanfloor [--unnamed] FOLDER TRASH DAYS
 *
 * Prints the number of files moved. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const int unnamed = argc > 1 && strcmp(argv[1], "--unnamed") == 0;
    argv += unnamed;
    argc -= unnamed;
    if (argc != 4) {
        fprintf(stderr, "usage: cleanfloor [--unnamed] FOLDER TRASH DAYS\n");
        return 2;
    }
    const char *folder = argv[1];
    const char *trash = argv[2];
    const time_t threshold = time(NULL) - (time_t)atol(argv[3]) * 86400;

    char path[4096];
    snprintf(path, sizeof path, "%s/files", trash);
    mkdir(trash, 0700);
    mkdir(path, 0700);
    const int files = open(path, O_RDONLY | O_DIRECTORY);
    snprintf(path, sizeof path, "%s/info", trash);
    mkdir(path, 0700);
    const int info = open(path, O_RDONLY | O_DIRECTORY);
    DIR *dir = opendir(folder);
    if (files < 0 || info < 0 || !dir) {
        perror("cleanfloor");
        return 1;
    }
    const int from = dirfd(dir);

    char date[32];
    const time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);

    long moved = 0;
    struct dirent *entry;
    while ((entry = readdir(dir))) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st;
        if (fstatat(from, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_mtime > threshold)
            continue;
        char name[512];
        snprintf(name, sizeof name, "%s.trashinfo", entry->d_name);
        const int fd = unnamed ? openat(info, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                               : openat(info, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            perror("cleanfloor: info file");
            return 1;
        }
        char text[4608];
        const int length
            = snprintf(text, sizeof text, "[Trash Info]\nPath=%s/%s\nDeletionDate=%s\n", folder,
                       entry->d_name, date);
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        if (write(fd, text, (size_t)length) != length
            || (unnamed && linkat(AT_FDCWD, self, info, name, AT_SYMLINK_FOLLOW) != 0)
            || close(fd) != 0 || renameat(from, entry->d_name, files, entry->d_name) != 0) {
            perror("cleanfloor: move");
            return 1;
        }
        ++moved;
    }
    closedir(dir);
    printf("%ld\n", moved);
    return 0;
}
