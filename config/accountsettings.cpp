#include "accountsettings.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "error.h"
#include "storedpath.h"
#include "wholenumber.h"

namespace {

namespace Key = ConfigFile::Key;

// "account 2 (wxid_b)", or "account 2" where the record names none.
std::string nameOf(const Document &record, std::size_t position)
{
    std::string name = "account " + std::to_string(position);
    const auto id = record.is_object() ? record.find(Key::wechatId) : record.end();
    if (id != record.end() && id->is_string())
        name += " (" + id->get<std::string>() + ")";
    return name;
}

const Document &member(const Document &record, const char *key, const std::string &account)
{
    const auto found = record.find(key);
    if (found == record.end())
        throw Error(account + " lacks \"" + key + "\"");
    return *found;
}

bool flag(const Document &record, const char *key, const std::string &account)
{
    return isSet(member(record, key, account));
}

// The path as a message can carry it, a NUL made visible.
std::string shownPath(const QString &path)
{
    QString shown = path;
    shown.replace(QChar(0), QStringLiteral("\\u0000"));
    return shown.toStdString();
}

bool samePath(const QString &a, const QString &b)
{
    // Without regard to case, as Windows compares: refusing a folder that
    // differs from the home folder only in case is the safe mistake.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether `outer` is `inner` or holds it; both clean and absolute.
bool holds(const QString &outer, const QString &inner)
{
    if (samePath(outer, inner))
        return true;
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner.startsWith(prefix, Qt::CaseInsensitive);
}

// The components below the root: 0 for "/" or "C:/", 1 for "/usr".  A
// network share ("//server/share") counts as a root.
int depthOf(const QString &cleanPath)
{
    QStringList parts = StoredPath::components(cleanPath);
    if (StoredPath::hasDriveLetter(cleanPath) && !parts.isEmpty())
        parts.removeFirst();
    else if (cleanPath.startsWith(QStringLiteral("//")))
        return std::max(0, int(parts.size()) - 2);
    return int(parts.size());
}

} // namespace

std::string folderRefusal(const QString &stored)
{
    // open(2) would take the path only up to its first NUL: a folder other
    // than the one written.
    if (stored.contains(QChar(0)))
        return "holds a NUL character";
    const QStringList parts = StoredPath::components(stored);
    // A ".." climbs out of where the entry seems to point (out of the Wine
    // prefix, for a drive letter).
    if (parts.contains(QStringLiteral("..")))
        return "has a \"..\" component";
    const QString native = StoredPath::toNative(stored);
    // A blank or relative entry would be looked up from the file system's
    // root or the working folder: never an account's folder.
    if (native.isEmpty() || !QDir::isAbsolutePath(native))
        return "is not an absolute path";
    if (StoredPath::hasDriveLetter(stored) && parts.size() <= 2)
        return "is a drive's root or a folder directly in it";

    // As named and with every link resolved (the latter only where it
    // exists): the classic flat folders ("Files", "Video") are common in a
    // home, and a link may lead where the name does not say.
    QStringList forms {QDir::cleanPath(QDir::fromNativeSeparators(native))};
    const QString canonical = QFileInfo(native).canonicalFilePath();
    if (!canonical.isEmpty())
        forms << QDir::cleanPath(canonical);
    QStringList homes {QDir::cleanPath(QDir::homePath())};
    const QString canonicalHome = QFileInfo(QDir::homePath()).canonicalFilePath();
    if (!canonicalHome.isEmpty())
        homes << QDir::cleanPath(canonicalHome);
    // Wine's drive C: and the users' folders in it; on Windows "C:/", a
    // root already.
    const QString driveC
        = QDir::cleanPath(QDir::fromNativeSeparators(StoredPath::toNative(QStringLiteral("C:\\"))));
    for (const QString &form : qAsConst(forms)) {
        if (depthOf(form) <= 1)
            return "is a file-system root or a folder directly in one";
        for (const QString &home : qAsConst(homes)) {
            if (samePath(form, home))
                return "is the home folder";
            if (holds(form, home))
                return "holds the home folder";
        }
        if (holds(form, driveC)) // the prefix's own folders besides
            return "holds the Wine prefix's drive C:";
        const QString parent = QFileInfo(form).path();
        if (samePath(parent, driveC + QStringLiteral("/users"))
            || (parts.size() == 3 && StoredPath::hasDriveLetter(stored)
                && parts.at(1).compare(QStringLiteral("users"), Qt::CaseInsensitive) == 0))
            return "is a user's home folder";
    }
    return std::string();
}

std::string AccountSettings::refusalOf(const std::string &account, const QString &folder,
                                       qint64 ageDays)
{
    if (const std::string why = folderRefusal(folder); !why.empty())
        return account + ": its \"data_dir\" entry \"" + shownPath(folder) + "\" " + why;
    // Every file would count as expired, whatever its age.
    if (ageDays < 0)
        return account + ": \"clean_days\" is negative (" + std::to_string(ageDays) + ")";
    return std::string();
}

std::vector<AccountSettings> AccountSettings::forCleaning(const Document &document)
{
    const auto users = document.is_object() ? document.find(Key::users) : document.end();
    if (users == document.end())
        throw Error(std::string("the settings lack \"users\""));
    if (!users->is_array())
        throw Error(std::string("\"users\" is not a list"));

    std::vector<AccountSettings> accounts;
    accounts.reserve(users->size());
    std::size_t position = 0;
    for (const Document &record : *users) {
        const std::string account = nameOf(record, position);
        if (!record.is_object())
            throw Error(account + " is not an object");
        AccountSettings settings;
        settings.position = position;
        if (const auto id = record.find(Key::wechatId); id != record.end() && id->is_string())
            settings.wechatId = id->get<std::string>();
        settings.enabled = flag(record, Key::isClean, account);
        if (settings.enabled) {
            const std::optional<QString> folder = storedFolder(document, position);
            if (!folder)
                throw Error(account + " has no folder in \"data_dir\"");
            settings.folder = *folder;
            const std::optional<qint64> days
                = WholeNumber::fromJson(member(record, Key::cleanDays, account));
            if (!days)
                throw Error(account + ": \"clean_days\" is not a whole number");
            settings.ageDays = *days;
            settings.refusal = refusalOf(account, *folder, *days);
            settings.pictureCache = flag(record, Key::cleanPicCache, account);
            settings.files = flag(record, Key::cleanFile, account);
            settings.pictures = flag(record, Key::cleanPic, account);
            settings.videos = flag(record, Key::cleanVideo, account);
        }
        accounts.push_back(std::move(settings));
        ++position;
    }
    return accounts;
}

ShownSettings ShownSettings::of(const Document &record)
{
    // Every setting is looked up before any is used, so that a record
    // lacking one gives nothing.
    std::string account = "the shown account";
    const auto id = record.is_object() ? record.find(Key::wechatId) : record.end();
    if (id != record.end() && id->is_string())
        account += " (" + id->get<std::string>() + ")";
    if (!record.is_object())
        throw Error(account + " is not an object");
    const Document &days = member(record, Key::cleanDays, account);
    ShownSettings settings;
    settings.enabled = flag(record, Key::isClean, account);
    settings.pictures = flag(record, Key::cleanPic, account);
    settings.files = flag(record, Key::cleanFile, account);
    settings.videos = flag(record, Key::cleanVideo, account);
    settings.pictureCache = flag(record, Key::cleanPicCache, account);
    settings.days = QString::fromStdString(days.is_string() ? days.get<std::string>()
                                                            : ConfigFile::writtenForm(days));
    return settings;
}

std::optional<QString> storedFolder(const Document &document, std::size_t position)
{
    const auto folders = document.is_object() ? document.find(Key::dataDir) : document.end();
    if (folders == document.end() || !folders->is_array() || position >= folders->size())
        return std::nullopt;
    const Document &folder = (*folders)[position];
    if (!folder.is_string())
        return std::nullopt;
    return QString::fromStdString(folder.get<std::string>());
}
