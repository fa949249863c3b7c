#pragma once

#include <string>

#include <QString>

// The whole content of the regular file at `path`, a symbolic link to one
// included.  Throws Error naming the file when it cannot be opened or read,
// and when anything but a regular file stands there (a folder, a FIFO, a
// device): those are refused without waiting on them, as opening a FIFO for
// reading blocks until someone writes to it.
std::string readRegularFile(const QString &path);
