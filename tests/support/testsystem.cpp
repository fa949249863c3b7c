#include "testsystem.h"

#include <QDir>
#include <QFileInfo>

namespace TestSystem {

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
