#pragma once

#include <map>
#include <set>
#include <string>

#include <sys/types.h>

// Small POSIX helpers for fixtures whose names are raw bytes (QString cannot
// hold a name that is not UTF-8).  Each returns an empty string on success
// and a message otherwise, for QVERIFY2.
namespace FixtureTree {

std::string writeFile(const std::string &path, const std::string &content);
std::string makeFolder(const std::string &path, mode_t mode = 0755);
std::string makeLink(const std::string &target, const std::string &path);
// Sets the modification (and access) time to `seconds` after the epoch.
std::string setTime(const std::string &path, long long seconds);

// Everything that must come back from the trash unchanged, keyed by path
// relative to `root` ("" is `root` itself): kind, mode, content, link
// target and modification time to the nanosecond, for every entry below.
// Empty when `root` does not exist (not even as a dangling link).
std::map<std::string, std::string> snapshot(const std::string &root);

bool exists(const std::string &path); // lstat semantics
// The names in a folder, without "." and "..".
std::set<std::string> entries(const std::string &folder);
std::string readFile(const std::string &path);

} // namespace FixtureTree
