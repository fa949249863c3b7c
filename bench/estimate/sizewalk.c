/* The floor of the estimate's work, in plain C: the scan's readdir over the
 * same folders with fstatat for every file whose age matters, the sizes of
 * the selected files from those statuses, and each selected month folder
 * walked (readdir, fstatat, down into its folders) for its bytes.  No link
 * is followed; hard links are not told apart (the samples have none).
 * Local time is read once; run it with TZ=UTC, as readdirloop.
 *
 *   sizewalk ACCOUNT_FOLDER [DAYS]
 *
 * Prints "selected_files: N", "selected_dirs: N" and "bytes: N", as
 * estimateaccount does. */

#define _DEFAULT_SOURCE /* d_type */

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char *const flats[] = {"Attachment", "Files", "Image/Image", "Video"};
static const char *const roots[]
    = {"FileStorage/Cache", "FileStorage/File", "FileStorage/Image", "FileStorage/Video"};

static long selectedFiles;
static long selectedDirs;
static unsigned long long bytes;

static void fail(const char *what, const char *path)
{
    perror(path);
    fprintf(stderr, "sizewalk: cannot %s\n", what);
    exit(1);
}

/* Counts the regular files of `dirfd` last changed at or before `limit`. */
static void oldFiles(int dirfd, time_t limit)
{
    DIR *dir = fdopendir(dirfd);
    struct dirent *d;
    if (!dir)
        fail("list a folder", "fdopendir");
    while ((d = readdir(dir)) != NULL) {
        struct stat st;
        if (d->d_type != DT_REG && d->d_type != DT_UNKNOWN && d->d_type != DT_LNK)
            continue;
        if (fstatat(dirfd, d->d_name, &st, 0) != 0)
            fail("read a status", d->d_name);
        if (S_ISREG(st.st_mode) && st.st_mtime <= limit) {
            ++selectedFiles;
            bytes += (unsigned long long)st.st_size;
        }
    }
    closedir(dir);
}

/* Adds the bytes of everything below `dirfd`, links as themselves. */
static void folderBytes(int dirfd)
{
    DIR *dir = fdopendir(dirfd);
    struct dirent *d;
    if (!dir)
        fail("list a folder", "fdopendir");
    while ((d = readdir(dir)) != NULL) {
        struct stat st;
        if (d->d_name[0] == '.'
            && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0)))
            continue;
        if (fstatat(dirfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            fail("read a status", d->d_name);
        if (S_ISDIR(st.st_mode)) {
            const int child
                = openat(dirfd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                fail("open a folder", d->d_name);
            folderBytes(child);
        } else {
            bytes += (unsigned long long)st.st_size;
        }
    }
    closedir(dir);
}

static int isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int main(int argc, char **argv)
{
    const long days = argc > 2 ? atol(argv[2]) : 365;
    const time_t limit = time(NULL) - (time_t)days * 86400;
    struct tm threshold;
    int account;
    size_t i;

    if (argc < 2) {
        fprintf(stderr, "usage: sizewalk ACCOUNT_FOLDER [DAYS]\n");
        return 2;
    }
    localtime_r(&limit, &threshold);
    account = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (account < 0)
        fail("open the account", argv[1]);

    for (i = 0; i < sizeof flats / sizeof *flats; ++i) {
        const int fd = openat(account, flats[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            oldFiles(fd, limit);
    }
    for (i = 0; i < sizeof roots / sizeof *roots; ++i) {
        const int fd = openat(account, roots[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *dir;
        struct dirent *d;
        if (fd < 0)
            continue;
        dir = fdopendir(fd);
        if (!dir)
            fail("list a folder", roots[i]);
        while ((d = readdir(dir)) != NULL) {
            const char *n = d->d_name;
            int year;
            int month;
            if (d->d_type != DT_DIR || !isDigit(n[0]) || !isDigit(n[1]) || !isDigit(n[2])
                || !isDigit(n[3]) || n[4] != '-' || !isDigit(n[5]) || !isDigit(n[6]))
                continue;
            year = atoi(n);
            month = atoi(n + 5);
            if (year < threshold.tm_year + 1900
                || (year == threshold.tm_year + 1900 && month < threshold.tm_mon + 1)) {
                const int monthFd = openat(fd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (monthFd < 0)
                    fail("open a month folder", n);
                ++selectedDirs;
                folderBytes(monthFd);
            } else if (month == threshold.tm_mon + 1) {
                const int monthFd = openat(fd, n, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (monthFd < 0)
                    fail("open a month folder", n);
                oldFiles(monthFd, limit);
            }
        }
        closedir(dir);
    }
    printf("selected_files: %ld\nselected_dirs: %ld\nbytes: %llu\n", selectedFiles, selectedDirs,
           bytes);
    return 0;
}
