#pragma once

#include <QtGlobal>

// How much a clean would move, or has moved: items and their bytes.  A month
// folder counts as one folder, whatever it holds, as in the summary of a run.
struct Tally
{
    qint64 files = 0;
    qint64 folders = 0;
    quint64 bytes = 0;
    // The folders the scan left alone as not quite month folders; zero for
    // what a run moved.
    qint64 skippedFolders = 0;

    Tally &operator+=(const Tally &other)
    {
        files += other.files;
        folders += other.folders;
        bytes += other.bytes;
        skippedFolders += other.skippedFolders;
        return *this;
    }
};
