#include "clientprocess.h"

#include <QString>

namespace ClientProcess {

bool isClientName(const char *name)
{
    const QString program
        = QString::fromLocal8Bit(name).section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    return program.compare(QLatin1String("WeChat.exe"), Qt::CaseInsensitive) == 0
        || program.compare(QLatin1String("Weixin.exe"), Qt::CaseInsensitive) == 0;
}

} // namespace ClientProcess
