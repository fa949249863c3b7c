#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QString>
#include <QStringList>

// Finds the client's data folders: the places where its Windows editions
// keep them, those the user's own folders and the client's storage-location
// setting point at, and the native Linux client's; and lists the account
// folders in each.
class selectVersion
{
public:
    // What discovery asks of the system; tests put in their own.  An empty
    // function, or an empty answer, means the system cannot say.
    struct Lookups
    {
        // The user's Documents, profile and roaming application data folders
        // (Windows form).
        std::function<QString()> documents;
        std::function<QString()> profile;
        std::function<QString()> roamingAppData;
        // The 3.x client's FileSavePath registry value.
        std::function<std::optional<QString>()> fileSavePath;
        // The home and Documents folders of the native client (native form).
        std::function<QString()> nativeHome;
        std::function<QString()> nativeDocuments;

        // The answers of this system (KnownPlaces).
        static Lookups ofThisSystem();
    };

    explicit selectVersion(Lookups lookups = Lookups::ofThisSystem());

    // The account folders of every data folder that exists among places(),
    // in that order, as (paths, names) of equal length and matching order:
    // each path is the data folder as places() gives it, a separator of its
    // form and the name.  A folder reached twice (Documents is the fixed
    // place, a link leads to another place) is listed once, where it comes
    // first.  Both lists are empty when no data folder exists.  Throws Error
    // when the environment has no login name or a place that exists cannot
    // be listed.
    std::pair<QStringList, QStringList> getAllPath() const;

    // Every place where a data folder may be, in the order tried; Windows
    // form, but the native client's places in native form.  Throws Error
    // when the environment has no login name.
    QStringList places() const;

    // The three fixed candidate data folders for `login`, in the order
    // tried: the places of the client's Windows editions.
    static QStringList candidates(const QString &login);
    // The first of LOGNAME, USER, LNAME and USERNAME that is set and not
    // empty.  Throws Error when there is none.
    static QString loginName();

private:
    Lookups m_lookups;
};

// True for the entries "All Users" and "Applet", which the classic client
// keeps in its data folder beside the account folders.
bool isMarker(const QString &name);

// What a folder that the user picked holds, as it goes into config.json:
// (paths, names) of equal length and matching order.
struct PickedAccounts
{
    QStringList paths;
    QStringList names;
};

// The accounts that the folder picked by hand at `file_path` (Windows or
// native form, as the folder dialog gave it) leads to, or nothing when it is
// none of:
// - a classic data folder, which holds "All Users" or "Applet": every other
//   entry, folders and plain files alike, in listing order;
// - a 4.x data folder, which holds "all_users" or an account folder: its
//   account folders;
// - an account folder itself, classic (it holds FileStorage or one of the
//   old flat folders) or 4.x (it holds db_storage or msg): that one account;
// - a folder that holds "WeChat Files" or "xwechat_files": the accounts of
//   each, in that order.
// Each path is `file_path`, a backslash unless it ends in a separator, and
// what lies below it.  Throws Error when the folder cannot be listed.
std::optional<PickedAccounts> accountsIn(const QString &file_path);

// 0 when accountsIn recognises the folder at `file_path`: it holds an entry
// named exactly "All Users" or "Applet" (file or folder), or is a folder of
// the 4.x client, an account folder or one that holds a data folder.  1
// otherwise.  Throws Error when the folder cannot be listed.
int check_dir(const QString &file_path);
