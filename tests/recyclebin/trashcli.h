#pragma once

#include <string>

#include <QString>

// The trash as independent programs see it: Debian's trash-cli, and for
// names that are not UTF-8 (which trash-cli turns into U+FFFD) a few lines
// of Python that decode Path= with the standard library.
namespace TrashCli {

// What `trash-list` prints, as UTF-8.
QString list();

// Restores the one entry whose original path is `original` with
// `trash-restore`, answering its prompt on standard input.  Returns an empty
// string, or what went wrong with the tool's output.
QString restore(const std::string &original);

// Restores every entry of the trash folder `trash` byte for byte.
QString restoreBytes(const std::string &trash);

} // namespace TrashCli
