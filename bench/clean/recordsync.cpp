// What the clean record's syncs cost: the same lines written through
// CleanRecord::Writer with its syncs by time (at most every half second) and
// with a sync every 32 lines (its clock told that half a second passes every
// 32 lines), in turns, each after fresh writeback for the disk to do (a file
// of BALLAST MB written, not synced, just before), as a clean finds the disk
// when other programs write.
//
//   recordsync FOLDER [LINES [TURNS [BALLAST]]]   (default 10000, 11, 256)
//
// Prints each turn's seconds and the median and range of the ratio
// every-32-lines / by-time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QString>

#include "cleanrecord.h"

namespace {

using Clock = std::chrono::steady_clock;

// Dirty pages for the disk to write back: a sync then waits for them too.
void ballast(const std::string &path, int megabytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        std::perror("recordsync: ballast");
        std::exit(1);
    }
    std::vector<char> block(1 << 20, 'x');
    for (int i = 0; i < megabytes; ++i) {
        if (write(fd, block.data(), block.size()) != ssize_t(block.size())) {
            std::perror("recordsync: ballast");
            std::exit(1);
        }
    }
    close(fd);
}

// Seconds to write `lines` lines and finish; every 32 lines synced when
// `byCount`.
double turn(const QString &record, int lines, bool byCount)
{
    long written = 0;
    CleanRecord::Writer::Clock clock;
    if (byCount) {
        const Clock::time_point start = Clock::now();
        clock = [&written, start] {
            return start + CleanRecord::Writer::syncInterval * (written / 32);
        };
    }
    const Clock::time_point start = Clock::now();
    {
        CleanRecord::Writer writer(record, CleanRecord::Writer::Replace, clock);
        for (; written < lines; ++written) {
            const std::string name
                = "/data/wxid_bench/FileStorage/File/2019-02/" + std::to_string(written) + ".dat";
            writer.append({false, "/data/wxid_bench", name,
                           "/home/.local/share/Trash/files/" + std::to_string(written) + ".dat"});
        }
        writer.finish();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: recordsync FOLDER [LINES [TURNS [BALLAST]]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int lines = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int turns = argc > 3 ? std::atoi(argv[3]) : 11;
    const int megabytes = argc > 4 ? std::atoi(argv[4]) : 256;
    const QString record = QString::fromStdString(folder + "/bench.record");

    std::vector<double> ratios;
    std::vector<double> byTime;
    std::vector<double> byCount;
    for (int t = 0; t < turns; ++t) {
        double seconds[2];
        // The order alternates, so that neither always meets the disk first.
        for (int k = 0; k < 2; ++k) {
            const bool count = (k == 0) == (t % 2 == 0);
            ballast(folder + "/ballast", megabytes);
            seconds[count ? 1 : 0] = turn(record, lines, count);
        }
        byTime.push_back(seconds[0]);
        byCount.push_back(seconds[1]);
        ratios.push_back(seconds[1] / seconds[0]);
        std::printf("turn %2d: by time %.4f s, every 32 lines %.4f s\n", t + 1, seconds[0],
                    seconds[1]);
    }
    unlink((folder + "/ballast").c_str());
    unlink((folder + "/bench.record").c_str());
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%d lines: every 32 lines / by time: median %.3f (range %.3f - %.3f); "
                "by time %.4f s, every 32 lines %.4f s\n",
                lines, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), median(byTime), median(byCount));
    return 0;
}
