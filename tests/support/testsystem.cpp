#include "testsystem.h"

#include <QDir>
#include <QFileInfo>

namespace TestSystem {

bool makeFileModifiedAt(const QByteArray &path, qint64 seconds, const QByteArray &content)
{
    return writeFile(path, content) && setModified(path, seconds);
}

NewFolder::NewFolder(const QString &path)
    : m_path(path)
    , m_existed(QFileInfo::exists(path))
{ }

NewFolder::~NewFolder()
{
    if (!m_existed)
        QDir(m_path).removeRecursively();
}

} // namespace TestSystem
