#pragma once

#include <cstdio>

#include <unistd.h>

#include <QByteArray>
#include <QTemporaryFile>

// Sends what the process writes to standard output (or to standard error,
// given STDERR_FILENO) into a file for as long as it lives, and hands back
// the lines written meanwhile.
class StdoutCapture
{
public:
    explicit StdoutCapture(int fd = STDOUT_FILENO)
        : m_fd(fd)
    {
        m_file.open();
        std::fflush(nullptr);
        m_saved = dup(m_fd);
        dup2(m_file.handle(), m_fd);
    }
    ~StdoutCapture() { restore(); }

    QByteArrayList lines()
    {
        restore();
        // Read through the handle still open: a test that has since taken
        // another user id may not open the file again by its name.
        m_file.seek(0);
        QByteArrayList result;
        const QByteArrayList all = m_file.readAll().split('\n');
        for (int i = 0; i < all.size(); ++i) {
            // QtTest writes the messages it catches to standard output too.
            const QByteArray &line = all.at(i);
            if (line.startsWith("QWARN ") || line.startsWith("QDEBUG ") || line.startsWith("QINFO ")
                || line.startsWith("QSYSTEM "))
                continue;
            if (i + 1 < all.size() || !line.isEmpty())
                result << line;
        }
        return result;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(nullptr);
        dup2(m_saved, m_fd);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_fd;
    int m_saved = -1;
};
