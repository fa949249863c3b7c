#pragma once

#include <QString>
#include <QStringList>

// Runs a system tool (systemctl, schtasks) and waits for it, at most a
// minute.  `status` is -1 when it could not be started or did not end.
struct CommandResult
{
    int status = -1;
    QString output; // standard output and error together
};
CommandResult runCommand(const QString &program, const QStringList &arguments);
