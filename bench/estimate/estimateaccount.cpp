// The estimate of one account as a process of its own (Estimate::ofRun, as
// the main window's line works it out), so that it can be timed against the
// C size walk: start-up included.
//
//   estimateaccount ACCOUNT_FOLDER [DAYS]      (every category; 365 days)
//
// Prints "selected_files: N", "selected_dirs: N" and "bytes: N".

#include <cstdio>
#include <cstdlib>
#include <string>

#include "error.h"
#include "estimate.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: estimateaccount ACCOUNT_FOLDER [DAYS]\n");
        return 2;
    }
    const std::string days = argc > 2 ? argv[2] : "365";
    Document config;
    config["data_dir"] = Document::array({std::string(argv[1])});
    config["users"] = Document::array({Document {{"wechat_id", "bench"},
                                                 {"clean_days", std::atoll(days.c_str())},
                                                 {"is_clean", true},
                                                 {"clean_pic_cache", true},
                                                 {"clean_file", true},
                                                 {"clean_pic", true},
                                                 {"clean_video", true}}});
    try {
        const Tally tally = Estimate::ofRun(config);
        std::printf("selected_files: %lld\nselected_dirs: %lld\nbytes: %llu\n",
                    static_cast<long long>(tally.files), static_cast<long long>(tally.folders),
                    static_cast<unsigned long long>(tally.bytes));
    } catch (const Error &error) {
        std::fprintf(stderr, "estimateaccount: %s\n", error.what());
        return 1;
    }
    return 0;
}
