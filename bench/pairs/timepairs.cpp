// Times two commands as whole processes, in interleaved pairs, and prints
// the ratio of the first to the second pair by pair: median and range.  A
// noisy machine moves both commands of a pair alike, so the ratio holds
// where a lone time would not.
//
//   timepairs [-n PAIRS] [--warmup N] [--env NAME=VALUE]... -- A [ARG...] --vs B [ARG...]
//
// Each run is one fork and exec, from just before the fork to the reaping of
// the child (its start-up included); standard input is /dev/null and its
// output goes to /dev/null.  The order inside a pair alternates (A B, B A,
// ...), so that neither always runs first on a warm cache.  Besides the wall
// time, the child's own accounting gives its CPU time and its peak resident
// memory.  A run that exits with a non-zero status stops everything.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Sample
{
    double wall = 0; // seconds
    double cpu = 0; // user + system seconds
    double peakMb = 0; // largest resident set, MiB
};

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: timepairs [-n PAIRS] [--warmup N] [--env NAME=VALUE]... "
                 "-- A [ARG...] --vs B [ARG...]\n");
    std::exit(2);
}

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Sample runOnce(const std::vector<char *> &argv)
{
    const double start = now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("timepairs: fork");
        std::exit(1);
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("timepairs: wait4");
            std::exit(1);
        }
    }
    Sample sample;
    sample.wall = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "timepairs: %s ended with status %d\n", argv[0],
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        std::exit(1);
    }
    sample.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    sample.peakMb = double(usage.ru_maxrss) / 1024.0;
    return sample;
}

struct Spread
{
    double median = 0;
    double min = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    Spread s;
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

void printRow(const char *label, const Spread &s, const char *unit, double scale)
{
    std::printf("%-14s median %10.4f%s   range %.4f - %.4f\n", label, s.median * scale, unit,
                s.min * scale, s.max * scale);
}

std::string joined(const std::vector<char *> &argv)
{
    std::string text;
    for (char *word : argv) {
        if (!word)
            break;
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    int pairs = 11;
    int warmup = 1;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            pairs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--warmup") == 0 && i + 1 < argc)
            warmup = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--env") == 0 && i + 1 < argc)
            putenv(argv[++i]);
        else
            usage();
    }
    std::vector<char *> a;
    std::vector<char *> b;
    for (++i; i < argc && std::strcmp(argv[i], "--vs") != 0; ++i)
        a.push_back(argv[i]);
    for (++i; i < argc; ++i)
        b.push_back(argv[i]);
    if (a.empty() || b.empty() || pairs < 1 || warmup < 0)
        usage();
    a.push_back(nullptr);
    b.push_back(nullptr);

    for (int w = 0; w < warmup; ++w) {
        runOnce(a);
        runOnce(b);
    }
    std::vector<Sample> as;
    std::vector<Sample> bs;
    for (int p = 0; p < pairs; ++p) {
        if (p % 2 == 0) {
            as.push_back(runOnce(a));
            bs.push_back(runOnce(b));
        } else {
            bs.push_back(runOnce(b));
            as.push_back(runOnce(a));
        }
    }

    std::vector<double> wallA, wallB, cpuA, cpuB, peakA, peakB, wallRatio, cpuRatio;
    for (int p = 0; p < pairs; ++p) {
        wallA.push_back(as[p].wall);
        wallB.push_back(bs[p].wall);
        cpuA.push_back(as[p].cpu);
        cpuB.push_back(bs[p].cpu);
        peakA.push_back(as[p].peakMb);
        peakB.push_back(bs[p].peakMb);
        wallRatio.push_back(as[p].wall / bs[p].wall);
        cpuRatio.push_back(bs[p].cpu > 0 ? as[p].cpu / bs[p].cpu : 0);
    }
    std::printf("A: %s\nB: %s\n%d pairs\n", joined(a).c_str(), joined(b).c_str(), pairs);
    printRow("A wall", spreadOf(wallA), " ms", 1000);
    printRow("B wall", spreadOf(wallB), " ms", 1000);
    printRow("A cpu", spreadOf(cpuA), " ms", 1000);
    printRow("B cpu", spreadOf(cpuB), " ms", 1000);
    printRow("A peak", spreadOf(peakA), " MB", 1);
    printRow("B peak", spreadOf(peakB), " MB", 1);
    const Spread ratio = spreadOf(wallRatio);
    printRow("A/B wall", ratio, "", 1);
    printRow("A/B cpu", spreadOf(cpuRatio), "", 1);
    // One line for scripts to pick up.
    std::printf("ratio: %.3f %.3f %.3f\n", ratio.median, ratio.min, ratio.max);
    return 0;
}
