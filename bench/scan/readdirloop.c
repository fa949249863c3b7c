/* The floor of the scan's work, in plain C: readdir over the same folders,
 * fstatat for every file whose age matters, and the same selection counted
 * rather than kept.  Local time is read once, for the threshold month; ages
 * compare raw seconds, which gives the scan's result where the zone has no
 * daylight saving (run it with TZ=UTC).
 *
 *   readdirloop ACCOUNT_FOLDER [DAYS]
 *
 * Prints "selected_files: N" and "selected_dirs: N", as scanaccount does. */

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

static void fail(const char *what, const char *path)
{
    perror(path);
    fprintf(stderr, "readdirloop: cannot %s\n", what);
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
        if (S_ISREG(st.st_mode) && st.st_mtime <= limit)
            ++selectedFiles;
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
        fprintf(stderr, "usage: readdirloop ACCOUNT_FOLDER [DAYS]\n");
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
                ++selectedDirs;
            } else if (month == threshold.tm_mon + 1) {
                const int monthFd = openat(fd, n, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (monthFd < 0)
                    fail("open a month folder", n);
                oldFiles(monthFd, limit);
            }
        }
        closedir(dir);
    }
    printf("selected_files: %ld\nselected_dirs: %ld\n", selectedFiles, selectedDirs);
    return 0;
}
