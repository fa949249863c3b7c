// Under Wine the client is a process whose name is its program's file name
// (Wine sets it), as /proc shows.

#include "clientprocess.h"

#include <QDir>
#include <QFile>

namespace ClientProcess {

bool running()
{
    const QStringList processes
        = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &process : processes) {
        bool number = false;
        process.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(process));
        if (comm.open(QIODevice::ReadOnly) && isClientName(comm.readAll().trimmed().constData()))
            return true;
        // The name is cut to 15 bytes there; the command line has it whole.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process));
        if (cmdline.open(QIODevice::ReadOnly) && isClientName(cmdline.readAll().constData()))
            return true;
    }
    return false;
}

} // namespace ClientProcess
