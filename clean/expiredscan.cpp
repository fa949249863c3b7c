#include "expiredscan.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <QRegularExpression>

#include "error.h"
#include "folderlisting.h"
#include "storedpath.h"
#include "wholenumber.h"

namespace {

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

struct Category
{
    const char *flat;
    const char *monthRoot;
};

// In the order of the flags of get_fileNum.
constexpr Category categories[] = {
    {"Attachment", "FileStorage/Cache"},
    {"Files", "FileStorage/File"},
    {"Image/Image", "FileStorage/Image"},
    {"Video", "FileStorage/Video"},
};

std::string joined(const std::string &folder, const char *relative)
{
    std::string path = folder;
    path += separator;
    for (const char *c = relative; *c; ++c)
        path += *c == '/' ? separator : *c;
    return path;
}

// Only a missing entry counts as absent: anything else that keeps us from
// looking (a search permission, a file standing in for a parent folder) is a
// failure, or an unreadable folder would pass for an empty one.
bool exists(const std::string &path)
{
#ifdef _WIN32
    // The narrow stat reads its path in the ANSI code page, but ours are
    // UTF-8: a Chinese user name would make every folder seem missing.
    struct _stat64 st;
    if (_wstat64(displayPath(path).toStdWString().c_str(), &st) == 0)
        return true;
#else
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return true;
#endif
    if (errno == ENOENT)
        return false;
    throw Error("cannot look at " + path + ": " + std::strerror(errno));
}

qint64 ageInDays(WallClock now, WallClock then)
{
    qint64 seconds = now.seconds - then.seconds;
    if (now.nanoseconds < then.nanoseconds)
        --seconds;
    return floorDiv(seconds, 86400);
}

} // namespace

ExpiredScan::ExpiredScan(Clock clock)
    : m_clock(std::move(clock))
{ }

void ExpiredScan::setHeartbeat(std::function<void()> heartbeat)
{
    m_heartbeat = std::move(heartbeat);
}

void ExpiredScan::beat() const
{
    if (m_heartbeat && ++m_sinceBeat % 256 == 0)
        m_heartbeat();
}

void ExpiredScan::get_fileNum(const QString &path, qint64 day, bool picCacheCheck, bool fileCheck,
                              bool picCheck, bool videoCheck, PathList &file_list,
                              PathList &dir_list) const
{
    const bool checks[] = {picCacheCheck, fileCheck, picCheck, videoCheck};
    if (!(picCacheCheck || fileCheck || picCheck || videoCheck))
        return;
    const std::string account = nativePath(StoredPath::toNative(path));
    const WallClock now = toWallClock(m_clock());
    for (int c = 0; c < 4; ++c) {
        if (checks[c]) {
            getPathFileNum(now, day, joined(account, categories[c].flat),
                           joined(account, categories[c].monthRoot), file_list, dir_list);
        }
    }
}

void ExpiredScan::getPathFileNum(WallClock now, qint64 day, const std::string &path_one,
                                 const std::string &path_two, PathList &file_list,
                                 PathList &dir_list) const
{
    pathFileDeal(now, day, path_one, file_list);
    const Month threshold = thresholdMonth(day);
    if (!exists(path_two))
        return;

    // The root is listed first and walked afterwards, so that the order of
    // the lists follows the listing even where a month folder is examined.
    std::vector<std::string> folders;
    listFolder(path_two, ListingDetail::Kind, [&](const FolderEntry &entry) {
        beat();
        if (entry.kind == FolderEntry::Kind::Folder)
            folders.push_back(entry.name);
    });
    for (const std::string &name : folders) {
        const std::optional<Month> month = monthFolder(QString::fromStdString(name));
        if (!month)
            continue;
        std::string folder = path_two;
        folder += separator;
        folder += name;
        if (before_deadline(month->year, month->month, threshold.year, threshold.month))
            dir_list.push_back(std::move(folder));
        else if (month->month == threshold.month)
            pathFileDeal(now, day, folder, file_list);
    }
}

void ExpiredScan::pathFileDeal(WallClock now, qint64 day, const std::string &path,
                               PathList &file_list) const
{
    if (!exists(path))
        return;
    std::string file = path;
    file += separator;
    const std::size_t stem = file.size();
    listFolder(path, ListingDetail::KindAndModified, [&](const FolderEntry &entry) {
        beat();
        if (entry.kind != FolderEntry::Kind::File)
            return;
        const WallClock then = toWallClock({entry.modifiedSeconds, entry.modifiedNanoseconds});
        if (ageInDays(now, then) >= day) {
            file.resize(stem);
            file += entry.name;
            file_list.push_back(file);
        }
    });
}

bool ExpiredScan::before_deadline(qint64 cyear, qint64 cmonth, qint64 td_year, qint64 td_month)
{
    if (cyear != td_year)
        return cyear < td_year;
    return cmonth < td_month;
}

std::optional<ExpiredScan::Month> ExpiredScan::monthFolder(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.match(name).hasMatch())
        return std::nullopt;

    // The four leading digits, which may lie beyond the basic plane.
    Month result;
    const QVector<uint> points = name.left(8).toUcs4();
    for (int i = 0; i < 4; ++i)
        result.year = result.year * 10 + QChar::digitValue(points.at(i));

    const QString monthText = name.mid(name.indexOf(QLatin1Char('-')) + 1);
    const std::optional<qint64> month = WholeNumber::fromText(monthText);
    if (!month)
        throw Error(
            QStringLiteral("the month of the folder name \"%1\" is not a whole number").arg(name));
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
