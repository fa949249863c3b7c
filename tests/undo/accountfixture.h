#pragma once

#include <map>
#include <string>

#include <QString>

#include "configfile.h"

// One account folder of the client with something expired in every category
// (flat files, month folders with folders inside, a link where the system
// has them, a name that is not UTF-8 where names are bytes and one beyond
// ASCII elsewhere) and some things that are not, for runs with an age limit
// of 365 days.  Every helper returns an empty string on success, else a
// message.
namespace AccountFixture {

std::string build(const std::string &account);

// The target of the link in a month folder, which is also its size; empty
// where the system has no symbolic links, and the fixture no link.
std::string linkTarget();

// The settings for one enabled account at `account`, every category set.
Document settings(const std::string &account);

// The tree below `root` as FixtureTree::snapshot sees it, but without the
// times of folders, which taking entries out and putting them back changes.
std::map<std::string, std::string> contents(const std::string &root);

// Where the windows under test find everything below `root`: a home and a
// trash of their own, a Wine prefix, a program folder `program` with the
// forms of `formsFolder`, and the account built at `account`.
struct Scratch
{
    QString program;
    std::string account;
};
std::string prepareWindows(const QString &root, const QString &formsFolder, Scratch &scratch);

} // namespace AccountFixture
