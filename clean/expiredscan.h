#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "folderlisting.h"
#include "itemlist.h"
#include "layouts.h"
#include "wallclock.h"

// Decides what of one account folder is old enough to go: the files that have
// expired one by one (`file_list`) and the month folders (or the part of them
// that its layout names) that have expired whole (`dir_list`).  Only the
// places of the account's layout (layouts.h) are looked at: for the 4.x
// clients' pictures the `Img` folder of each chat's month folder, never the
// chat's folder or the month folder itself.  Reads listings and modification
// times only; moves nothing.  Every failure throws Error and nothing is
// caught here: a scan that cannot see everything must not pass for one that
// found nothing.
//
// Below the account folder no link is followed: a link where an item would
// go (a file, or a month folder that goes whole) is selected as the link
// itself, by its own time; a link where a folder would be entered is left
// alone.  Names are kept in native bytes (what the file system holds on Unix,
// UTF-8 elsewhere), so that names in no particular encoding reach the Recycle
// Bin unchanged.
class ExpiredScan
{
public:
    explicit ExpiredScan(Clock clock = currentMoment);

    // Called every few hundred entries listed, so that a window can keep
    // itself painted during a long scan.  It must not touch the file system
    // the scan reads.
    void setHeartbeat(std::function<void()> heartbeat);
    // For tests: called with the path of each folder below the account
    // (components joined with "/") right after the scan has listed it, so
    // that a test can put another folder in its place mid-scan.
    void setListed(std::function<void(const std::string &folder)> listed);

    // One account.  `path` is the folder as stored in "config.json" (Windows
    // form, either separator), resolved through the Wine prefix where that
    // applies.  The flags come in category order: picture cache, files,
    // pictures, videos.  Appends to both lists, which take the account
    // folder when they are empty; throws Error when they hold another's.
    // Where each category's items begin in the two lists: get_fileNum
    // appends category after category, in flag order.
    struct Sections
    {
        std::array<std::size_t, 4> files {};
        std::array<std::size_t, 4> folders {};
        // The category (0 to 3) of the item at `index` of the files or the
        // folders.
        int categoryOf(bool folder, std::size_t index) const;
    };
    // `sections`, where given, learns where each category begins.
    void get_fileNum(const QString &path, qint64 day, bool picCacheCheck, bool fileCheck,
                     bool picCheck, bool videoCheck, ItemList &file_list, ItemList &dir_list,
                     Sections *sections = nullptr) const;

    // One category below the open `account`, whose layout is `layout`: the
    // files of its flat folders, then its month folders against a threshold
    // month computed from a fresh reading of the clock.  Throws Error when
    // that threshold falls outside the calendar, whether or not the folders
    // exist.
    void getPathFileNum(const AgeLimit &age, qint64 day, const OpenFolder &account,
                        Layouts::Layout layout, Layouts::Category category, ItemList &file_list,
                        ItemList &dir_list) const;

    // Appends the files (and links) directly inside `folder`, which lies at
    // `path` below the account folder, that `age` finds expired.  Nothing
    // when the folder is not open.
    void pathFileDeal(const AgeLimit &age, const OpenFolder &folder, std::string_view path,
                      ItemList &file_list) const;

    // True when the month (cyear, cmonth) lies strictly before (td_year, td_month).
    static bool before_deadline(qint64 cyear, qint64 cmonth, qint64 td_year, qint64 td_month);

    struct Month
    {
        qint64 year = 0;
        qint64 month = 0;
    };
    // The year and month of a month-folder name (four digits, a hyphen, two
    // digits at its start; any Unicode decimal digits), or nothing when the
    // name is not one.  The month is all the text after the first hyphen read
    // as a whole number, so "2020-041" is month 41; a name whose text there
    // is no whole number ("2020-04-01", "2024-05-backup") is not one either.
    static std::optional<Month> monthFolder(const QString &name);
    // Whether `name` starts as a month folder's does, whether or not it is
    // one in full.
    static bool looksLikeMonth(const QString &name);

    // The folders that looked like month folders but were not, and so were
    // left alone, across every scan of this object: each once, as its path
    // in native bytes.
    const std::vector<std::string> &skipped() const { return m_skipped; }

    // The year and month of the local date `day` days before a new reading
    // of the clock.  Throws Error outside the years 1 to 9999.
    Month thresholdMonth(qint64 day) const;

private:
    void beat() const;
    void listed(std::string_view folder) const;
    void noteSkipped(const std::string &path) const;
    // The month folders of the open root at `path`, with `below` the part of
    // each that goes ("" for the month folder itself).
    void monthFolders(const AgeLimit &age, const Month &threshold, const OpenFolder &root,
                      const std::string &path, std::string_view below, ItemList &file_list,
                      ItemList &dir_list) const;
    // Calls `visit` with every folder that `pattern` names below `base`
    // (which lies at `path`), a "*" component standing for each folder
    // there; never through a link.
    void
    eachFolder(const OpenFolder &base, const std::string &path, std::string_view pattern,
               const std::function<void(const OpenFolder &, const std::string &)> &visit) const;

    Clock m_clock;
    std::function<void()> m_heartbeat;
    std::function<void(const std::string &)> m_listed;
    mutable unsigned m_sinceBeat = 0;
    mutable std::vector<std::string> m_skipped;
};
