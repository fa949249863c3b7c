#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QString>
#include <QStringList>

#include "documentsfolder.h"

// Finds the client's data folder at the places where its three Windows
// editions keep it, and lists the account folders in it.
class selectVersion
{
public:
    // Where the user's Documents folder is (Windows form; empty when
    // unknown).  Tests put in their own.
    using DocumentsLookup = std::function<QString()>;

    explicit selectVersion(DocumentsLookup documents = documentsFolder);

    // The account folders of the first candidate place that exists, as
    // (paths, names) of equal length and matching order: each path is the
    // data folder in Windows form, a backslash and the name.  Both are empty
    // when no candidate exists.  Throws Error when the environment has no
    // login name or the data folder cannot be listed.
    std::pair<QStringList, QStringList> getAllPath() const;

    // The three fixed candidate data folders for `login`, in the order
    // tried.  When none exists, the data folder's name in the user's real
    // Documents folder is tried last.
    static QStringList candidates(const QString &login);
    // The first of LOGNAME, USER, LNAME and USERNAME that is set and not
    // empty.  Throws Error when there is none.
    static QString loginName();

private:
    DocumentsLookup m_documents;
};

// True for the entries "All Users" and "Applet", which the client keeps in
// its data folder beside the account folders.
bool isMarker(const QString &name);

// The entries of the data folder at `file_path` (Windows or native form)
// other than the markers, folders and plain files alike, in listing order;
// nothing when it holds no marker, so that it is no data folder.  Throws
// Error when the folder cannot be listed.
std::optional<QStringList> accountsIn(const QString &file_path);

// 0 when the folder at `file_path` (Windows or native form) holds an entry
// named exactly "All Users" or "Applet", file or folder: it is a data
// folder.  1 otherwise.  Throws Error when the folder cannot be listed.
int check_dir(const QString &file_path);
