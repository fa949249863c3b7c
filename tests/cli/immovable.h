#pragma once

#include <QProcess>
#include <QString>

// Keeps an item from moving, even for root: an immutable file cannot be
// renamed.  Lifted again however the test ends.
class Immovable
{
public:
    explicit Immovable(const QString &path)
        : m_path(path)
        , m_set(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0)
    { }
    ~Immovable()
    {
        if (m_set)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    Immovable(const Immovable &) = delete;
    Immovable &operator=(const Immovable &) = delete;
    bool isSet() const { return m_set; }

private:
    QString m_path;
    bool m_set;
};
