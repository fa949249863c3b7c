#include "expiredscan.h"

#include <algorithm>

#include <QRegularExpression>

#include "error.h"
#include "storedpath.h"
#include "wholenumber.h"

namespace {

std::string joined(const std::string &folder, std::string_view name)
{
    std::string result = folder;
    if (!result.empty())
        result += '/';
    result.append(name);
    return result;
}

void takeAccount(ItemList &list, const std::string &account)
{
    if (list.empty())
        list.setAccount(account);
    else if (list.account() != account)
        throw Error("the items of " + list.account() + " and " + account + " in one list");
}

} // namespace

ExpiredScan::ExpiredScan(Clock clock)
    : m_clock(std::move(clock))
{ }

void ExpiredScan::setHeartbeat(std::function<void()> heartbeat)
{
    m_heartbeat = std::move(heartbeat);
}

void ExpiredScan::setListed(std::function<void(const std::string &)> listed)
{
    m_listed = std::move(listed);
}

void ExpiredScan::listed(std::string_view folder) const
{
    if (m_listed)
        m_listed(std::string(folder));
}

void ExpiredScan::beat() const
{
    if (m_heartbeat && ++m_sinceBeat % 256 == 0)
        m_heartbeat();
}

int ExpiredScan::Sections::categoryOf(bool folder, std::size_t index) const
{
    const std::array<std::size_t, 4> &starts = folder ? folders : files;
    int category = 0;
    for (int c = 1; c < 4; ++c) {
        if (starts[std::size_t(c)] <= index)
            category = c;
    }
    return category;
}

void ExpiredScan::get_fileNum(const QString &path, qint64 day, bool picCacheCheck, bool fileCheck,
                              bool picCheck, bool videoCheck, ItemList &file_list,
                              ItemList &dir_list, Sections *sections) const
{
    const bool checks[] = {picCacheCheck, fileCheck, picCheck, videoCheck};
    const auto mark = [&](int category) {
        if (sections) {
            sections->files[std::size_t(category)] = file_list.size();
            sections->folders[std::size_t(category)] = dir_list.size();
        }
    };
    for (int c = 0; c < 4; ++c)
        mark(c);
    if (!(picCacheCheck || fileCheck || picCheck || videoCheck))
        return;
    const std::string account = nativePath(StoredPath::toNative(path));
    // open(2) would stop at the first NUL and read another folder.
    if (account.find('\0') != std::string::npos)
        throw Error(QStringLiteral("the account folder %1 holds a NUL character")
                        .arg(displayPath(account)));
    takeAccount(file_list, account);
    takeAccount(dir_list, account);
    const AgeLimit age(toWallClock(m_clock()), day);
    // A missing account folder holds nothing, but each category still
    // checks its threshold.
    const OpenFolder root = OpenFolder::account(account);
    const Layouts::Layout layout = Layouts::of(root);
    for (int c = 0; c < 4; ++c) {
        mark(c);
        if (checks[c])
            getPathFileNum(age, day, root, layout, Layouts::Category(c), file_list, dir_list);
    }
}

void ExpiredScan::getPathFileNum(const AgeLimit &age, qint64 day, const OpenFolder &account,
                                 Layouts::Layout layout, Layouts::Category category,
                                 ItemList &file_list, ItemList &dir_list) const
{
    const auto ours = [&](const Layouts::Place &place, bool months) {
        return place.layout == layout && place.category == category && place.months == months;
    };
    const auto examine = [&](const OpenFolder &folder, const std::string &path) {
        pathFileDeal(age, folder, path, file_list);
    };
    for (const Layouts::Place &place : Layouts::places()) {
        if (ours(place, false))
            eachFolder(account, std::string(), place.folder, examine);
    }
    const Month threshold = thresholdMonth(day);
    if (!account.isOpen())
        return;
    for (const Layouts::Place &place : Layouts::places()) {
        if (!ours(place, true))
            continue;
        eachFolder(account, std::string(), place.folder,
                   [&](const OpenFolder &root, const std::string &path) {
                       monthFolders(age, threshold, root, path, place.below, file_list, dir_list);
                   });
    }
}

void ExpiredScan::eachFolder(
    const OpenFolder &base, const std::string &path, std::string_view pattern,
    const std::function<void(const OpenFolder &, const std::string &)> &visit) const
{
    if (!base.isOpen())
        return;
    if (pattern.empty()) {
        visit(base, path);
        return;
    }
    const std::size_t slash = std::min(pattern.find('/'), pattern.size());
    const std::string_view step = pattern.substr(0, slash);
    const std::string_view rest = pattern.substr(std::min(slash + 1, pattern.size()));
    if (step != "*") {
        const std::string name(step);
        eachFolder(base.folder(name), joined(path, name), rest, visit);
        return;
    }
    // Listed first and walked afterwards, so that the order of the lists
    // follows the listing.  A link is never entered.
    std::vector<std::string> names;
    base.list(ListingDetail::Kind, [&](const EntryView &entry) {
        beat();
        if (entry.kind == FolderEntry::Kind::Folder)
            names.emplace_back(entry.name);
    });
    listed(path);
    for (const std::string &name : names)
        eachFolder(base.folder(name), joined(path, name), rest, visit);
}

void ExpiredScan::monthFolders(const AgeLimit &age, const Month &threshold, const OpenFolder &root,
                               const std::string &path, std::string_view below, ItemList &file_list,
                               ItemList &dir_list) const
{
    // The root is listed first and walked afterwards, so that the order of
    // the lists follows the listing even where a month folder is examined.
    // A link is a candidate to go whole, as itself, but is never entered.
    struct Candidate
    {
        std::string name;
        bool isLink;
        FolderId id; // as it stood when listed
    };
    std::vector<Candidate> folders;
    const FolderId rootId = root.id();
    root.list(ListingDetail::Kind, [&](const EntryView &entry) {
        beat();
        if (entry.kind == FolderEntry::Kind::Folder || entry.kind == FolderEntry::Kind::Link) {
            std::string name(entry.name);
            const FolderId id = root.entryId(name);
            folders.push_back({std::move(name), entry.kind == FolderEntry::Kind::Link, id});
        }
    });
    listed(path);
    // Where the part below a month folder goes: the folder that holds it,
    // relative to the month folder, and its name.
    const std::size_t lastSlash = below.rfind('/');
    const std::string_view belowFolder
        = lastSlash == std::string_view::npos ? std::string_view() : below.substr(0, lastSlash);
    const std::string_view belowName
        = lastSlash == std::string_view::npos ? below : below.substr(lastSlash + 1);

    for (const Candidate &candidate : folders) {
        const QString name = QString::fromStdString(candidate.name);
        const std::optional<Month> month = monthFolder(name);
        if (!month) {
            // Most likely the user's own ("2024-05-backup"): neither gone
            // through nor a reason to give up the whole scan.
            if (looksLikeMonth(name))
                noteSkipped(joined(root.path(), candidate.name));
            continue;
        }
        const bool passed
            = before_deadline(month->year, month->month, threshold.year, threshold.month);
        if (passed && below.empty()) {
            dir_list.add(path, candidate.name, -1, rootId, candidate.id);
            continue;
        }
        // Everything else is reached through the month folder: never a link.
        if (candidate.isLink || !(passed || month->month == threshold.month))
            continue;
        const std::string monthPath = joined(path, candidate.name);
        if (!passed) {
            eachFolder(root.folder(candidate.name), monthPath, below,
                       [&](const OpenFolder &folder, const std::string &at) {
                           pathFileDeal(age, folder, at, file_list);
                       });
            continue;
        }
        // The part goes whole, as itself where it is a link.
        eachFolder(root.folder(candidate.name), monthPath, belowFolder,
                   [&](const OpenFolder &holder, const std::string &at) {
                       bool found = false;
                       const FolderId holderId = holder.id();
                       FolderId partId;
                       holder.list(ListingDetail::Kind, [&](const EntryView &entry) {
                           beat();
                           if (entry.name != belowName)
                               return;
                           partId = holder.entryId(std::string(belowName));
                           // As where a folder of the table is entered.
                           if (entry.kind == FolderEntry::Kind::File)
                               throw Error("a file stands where the folder " + joined(at, belowName)
                                           + " belongs");
                           found = entry.kind == FolderEntry::Kind::Folder
                               || entry.kind == FolderEntry::Kind::Link;
                       });
                       listed(at);
                       if (found)
                           dir_list.add(at, belowName, -1, holderId, partId);
                   });
    }
}

void ExpiredScan::pathFileDeal(const AgeLimit &age, const OpenFolder &folder, std::string_view path,
                               ItemList &file_list) const
{
    if (!folder.isOpen())
        return;
    const FolderId id = folder.id();
    folder.list(ListingDetail::KindAndModified, [&](const EntryView &entry) {
        beat();
        if (entry.kind != FolderEntry::Kind::File && entry.kind != FolderEntry::Kind::Link)
            return;
        if (age.expired({entry.modifiedSeconds, entry.modifiedNanoseconds}))
            file_list.add(path, entry.name, entry.size, id);
    });
    listed(path);
}

bool ExpiredScan::before_deadline(qint64 cyear, qint64 cmonth, qint64 td_year, qint64 td_month)
{
    if (cyear != td_year)
        return cyear < td_year;
    return cmonth < td_month;
}

// Whether `name` starts with four digits, a hyphen and two digits.  Names
// whose start is plain ASCII, nearly all of them, are judged without a
// pattern; only the rest pay for compiling one.
bool ExpiredScan::looksLikeMonth(const QString &name)
{
    constexpr int shape = 7; // "dddd-dd"
    const bool ascii = std::all_of(name.cbegin(), name.cbegin() + std::min(shape, int(name.size())),
                                   [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        if (name.size() < shape)
            return false;
        for (int i = 0; i < shape; ++i) {
            const char c = char(name.at(i).unicode());
            if (i == 4 ? c != '-' : c < '0' || c > '9')
                return false;
        }
        return true;
    }
    // One per call: the estimate runs this scan on a worker thread while a
    // clean may run it on the GUI thread, and Qt promises no more than
    // reentrancy for one QRegularExpression.  Not thread_local: in the MinGW
    // build such an object's destructor crashed the heap when Qt's pool
    // thread ended.
    const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}"),
                                     QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(name).hasMatch();
}

void ExpiredScan::noteSkipped(const std::string &path) const
{
    // A folder met again (another category sharing it) is named once.
    if (std::find(m_skipped.begin(), m_skipped.end(), path) == m_skipped.end())
        m_skipped.push_back(path);
}

std::optional<ExpiredScan::Month> ExpiredScan::monthFolder(const QString &name)
{
    if (!looksLikeMonth(name))
        return std::nullopt;

    // The four leading digits, which may lie beyond the basic plane.
    Month result;
    const QVector<uint> points = name.left(8).toUcs4();
    for (int i = 0; i < 4; ++i)
        result.year = result.year * 10 + QChar::digitValue(points.at(i));

    const QString monthText = name.mid(name.indexOf(QLatin1Char('-')) + 1);
    const std::optional<qint64> month = WholeNumber::fromText(monthText);
    if (!month)
        return std::nullopt;
    result.month = *month;
    return result;
}

ExpiredScan::Month ExpiredScan::thresholdMonth(qint64 day) const
{
    const WallClock now = toWallClock(m_clock());
    const qint64 today = floorDiv(now.seconds, 86400);
    // Compared before subtracting, so that even a clamped 64-bit age cannot
    // overflow.
    const qint64 backToFirst = today - daysFromCivil(1, 1, 1);
    const qint64 backToLast = today - daysFromCivil(9999, 12, 31);
    if (day > backToFirst || day < backToLast)
        throw Error("an age of " + std::to_string(day)
                    + " days puts the threshold outside the calendar years 1 to 9999");
    Month result;
    int month = 0;
    int dayOfMonth = 0;
    civilFromDays(today - day, &result.year, &month, &dayOfMonth);
    result.month = month;
    return result;
}
