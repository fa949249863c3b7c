#include "programfiles.h"

#include <map>

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

bool standsAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Tried rather than judged from permission bits, which say nothing of
// Windows' access lists or a read-only mount, and nothing for root.
bool canMakeFileIn(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".chatsweep-probe-XXXXXX")));
    return probe.open();
}

} // namespace

ProgramFiles::ProgramFiles(const QString &programDir)
{
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const bool configThere = standsAt(QDir(programDir).filePath(QStringLiteral("config.json")));
    const bool writable = canMakeFileIn(programDir);
    m_portable = configThere || writable;
    m_settingsFolder = m_portable ? programDir : userFolder;
    m_keptFolder = writable ? programDir : userFolder;
}

const ProgramFiles &ProgramFiles::of(const QString &programDir)
{
    static QMutex lock;
    // A map's elements stay where they are as others are added.
    static std::map<QString, ProgramFiles> decided;
    const QString key = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath());
    const QMutexLocker locker(&lock);
    auto found = decided.find(key);
    if (found == decided.end())
        found = decided.emplace(key, ProgramFiles(programDir)).first;
    return found->second;
}

QString ProgramFiles::configFile() const
{
    return QDir(m_settingsFolder).filePath(QStringLiteral("config.json"));
}

QString ProgramFiles::cleanRecord() const
{
    return QDir(m_keptFolder).filePath(QStringLiteral("last-clean.record"));
}

QString ProgramFiles::lastRefusals() const
{
    return QDir(m_keptFolder).filePath(QStringLiteral("last-clean.refused"));
}

QString ProgramFiles::history() const
{
    return QDir(m_keptFolder).filePath(QStringLiteral("history.jsonl"));
}

QString ProgramFiles::logFolder() const
{
    return QDir(m_keptFolder).filePath(QStringLiteral("logs"));
}
